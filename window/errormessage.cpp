/*
 * Chooses the text for a caught exception by its type: errors with velmora details are worded from
 * their kind and numbers, memory and system errors get messages of their own, and anything else
 * keeps its what() text. VelmoraApplication::ReportCurrentException calls in here from its catch
 * blocks. Building these strings can itself throw, for instance for want of memory; the outer
 * catch there then writes the line that needs none.
 */
#include "errormessage.h"

#include "base/drawing_method.h"
#include "base/error.h"
#include "messages.h"
#include "model/lattice_kind.h"

#include <cerrno>
#include <iterator>
#include <new>
#include <string>
#include <stdexcept>
#include <system_error>

namespace {

using messages::Id;

QString Say(Id id, std::initializer_list<std::string> values = {}) {
  return QString::fromStdString(messages::Text(id, values));
}

// Every value of a table, for "… is not 4 or 6": "4 でも 6 でも" before
// Japanese's "ありません", "4 or 6" in English.
template <class Table, class Value>
std::string NoneOf(const Table& table, Value value) {
  const bool japanese = messages::Current() == messages::Language::kJapanese;
  std::string list;
  const std::size_t count = std::size(table);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string item = std::to_string(value(table[i]));
    if (japanese) {
      list += (i > 0 ? " " : "") + item + " でも";
    } else {
      // The first item is tested before the last, so a table of one value gets no " or ". Three
      // values 1, 2, 3 give "1, 2 or 3".
      list += (i == 0 ? "" : i + 1 == count ? " or " : ", ") + item;
    }
  }
  return list;
}

QString CoreMessage(const velmora::ErrorDetails& d) {
  using velmora::ErrorKind;
  const auto n = [&d](std::size_t i) { return std::to_string(d.Value(i)); };
  switch (d.Kind()) {
    case ErrorKind::kPosition: {
      static constexpr Id kBars[] = {Id::kBarRotation, Id::kBarRatio, Id::kBarDensity};
      const long long bar = d.Value(0);
      // The bar number indexes kBars, so it is checked first; one outside 0 to 2 is named "?" and
      // the positions are still reported.
      const std::string name = bar >= 0 && bar < 3 ? messages::Text(kBars[bar]) : "?";
      return Say(Id::kBarPosition, {name, n(1), n(2), n(3)});
    }
    case ErrorKind::kLatticeKind:
      return Say(Id::kLatticeKind, {n(0), NoneOf(velmora::kLatticeKinds, [](const auto& k) { return k.mode; })});
    case ErrorKind::kColorType:
      return Say(Id::kColorType,
                 {n(0), NoneOf(velmora::kDrawingMethods, [](const auto& m) { return m.ColorType; })});
    case ErrorKind::kPaintBoxSize:
      return Say(Id::kPaintBoxSize, {n(0), n(1)});
    case ErrorKind::kBitmapSize:
      return Say(Id::kBitmapSize, {n(0), n(1), n(2)});
    case ErrorKind::kBitmapMemory:
      return Say(Id::kBitmapMemory, {n(0), n(1)});
    case ErrorKind::kRoundRange:
      return Say(Id::kRoundRange);
    case ErrorKind::kPictureSize:
      return Say(Id::kPictureSize, {n(0)});
    case ErrorKind::kCoordinate:
      return Say(Id::kCoordinate, {n(0), n(1)});
    case ErrorKind::kShape:
      return Say(Id::kShape);
    case ErrorKind::kPlayback:
      return Say(Id::kPlayback);
    case ErrorKind::kEmf:
      return Say(Id::kEmf);
    case ErrorKind::kPlainLayers:
      return Say(Id::kPlainLayers);
    case ErrorKind::kExtendedParts:
      return Say(Id::kExtendedParts);
    case ErrorKind::kSvgId:
      return Say(Id::kSvgId);
  }
  // Reached by a kind without a case above. The switch has no default, so that a compiler can warn
  // when a new kind is left out.
  return Say(Id::kDrawingError);
}

QString SystemMessage(const std::system_error& e) {
  // A code's number is an errno value only in these two categories; in another one the same number
  // may mean something else, so it goes straight to the numbered message.
  if (e.code().category() == std::generic_category() || e.code().category() == std::system_category()) {
    switch (e.code().value()) {
      case EAGAIN:
        return Say(Id::kResourceBusy);
      case ENOMEM:
        return Say(Id::kOutOfMemory);
      case EACCES:
      case EPERM:
        return Say(Id::kNotPermitted);
      default:
        break;
    }
  }
  return Say(Id::kSystemError, {std::to_string(e.code().value())});
}

}  // namespace

QString ErrorMessage(const std::exception& e) {
  // Asked first, so that an error carrying details is worded from them even if its type would also
  // match a test below.
  if (const velmora::ErrorDetails* details = velmora::DetailsOf(e)) return CoreMessage(*details);
  // A container that cannot grow that far is out of memory as well.
  if (dynamic_cast<const std::bad_alloc*>(&e) || dynamic_cast<const std::length_error*>(&e)) {
    return Say(Id::kOutOfMemory);
  }
  if (const auto* system = dynamic_cast<const std::system_error*>(&e)) return SystemMessage(*system);
  // The bytes are read as UTF-8, which is what ClipboardError's toStdString() puts into its
  // reason.
  return QString::fromUtf8(e.what());
}

QString UnknownErrorMessage() { return Say(Id::kUnknownException); }
