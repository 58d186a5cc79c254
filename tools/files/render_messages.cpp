/*
 * Turns message ids, caught exceptions and errno values into text in one language for the whole
 * process. Text converts the values and leaves the wording to SayIn; ErrorText picks a message
 * from the details an exception carries. Where there is no translation, the exception's or the
 * system's own text is used.
 */
#include "files/render_messages.h"

#include "base/error.h"

#include <QStringList>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

namespace velmora {
namespace {

// The reasons a file most often cannot be written; any other is the
// system's own text.
struct Reasons {
  int error;
  const char* japanese;
};
constexpr Reasons kReasons[] = {
    {ENOENT, "そのようなファイルやディレクトリはありません"},
    {EACCES, "アクセスが拒否されました"},
    {EPERM, "操作が許可されていません"},
    {EISDIR, "ディレクトリです"},
    {ENOTDIR, "ディレクトリではありません"},
    {ENAMETOOLONG, "ファイル名が長すぎます"},
    {ELOOP, "シンボリック リンクが多すぎます"},
    {ENOSPC, "デバイスに空き領域がありません"},
    {EDQUOT, "ディスク クォータを超えました"},
    {EROFS, "読み込み専用のファイル システムです"},
    {EPIPE, "パイプが切断されました"},
    {EIO, "入出力エラーです"},
    {EFBIG, "ファイルが大きすぎます"},
    {ENOMEM, "メモリが足りません"},
};

}  // namespace

Language RenderLanguage() {
  // Determined on the first call and then fixed, so messages do not change language during a run;
  // the language guarantees that threads racing here initialize it once.
  static const Language language = LanguageOfProcess();
  return language;
}

std::string Text(Language language, Say id, std::initializer_list<QString> values) {
  std::vector<std::string> utf8;
  // A lone surrogate standing for a non-UTF-8 byte has no UTF-8 form, so file names must go
  // through Echo before they come here.
  for (const QString& value : values) utf8.push_back(value.toStdString());
  return SayIn(language, id, utf8);
}

std::string Text(Say id, std::initializer_list<QString> values) { return Text(RenderLanguage(), id, values); }

std::string ErrorText(const std::exception& e) { return ErrorText(RenderLanguage(), e); }

std::string ErrorText(Language language, const std::exception& e) {
  const ErrorDetails* d = DetailsOf(e);
  // Past this line d is not null, which the lambda n and the switch rely on.
  if (d == nullptr || language == Language::kEnglish) return e.what();
  const auto n = [d](std::size_t i) { return QString::number(d->Value(i)); };
  // Hides the function of the same name so the cases need not repeat the language; the call inside
  // must therefore be qualified.
  const auto Text = [language](Say id, std::initializer_list<QString> values = {}) {
    return velmora::Text(language, id, values);
  };
  switch (d->Kind()) {
    case ErrorKind::kPosition: {
      static constexpr Say kBars[] = {Say::kBarRotation, Say::kBarRatio, Say::kBarDensity};
      const long long bar = d->Value(0);
      // Value 1 gives the kBarRatio text, while a value outside 0 to 2, such as 7, is shown as the
      // number itself.
      const QString name = bar >= 0 && bar < 3 ? QString::fromStdString(Text(kBars[bar])) : n(0);
      return Text(Say::kBarPosition, {name, n(1), n(2), n(3)});
    }
    case ErrorKind::kLatticeKind: return Text(Say::kLatticeKind, {n(0)});
    case ErrorKind::kColorType: return Text(Say::kColorType, {n(0)});
    case ErrorKind::kPaintBoxSize: return Text(Say::kPaintBoxSize, {n(0), n(1)});
    case ErrorKind::kBitmapSize: return Text(Say::kBitmapSize, {n(0), n(1), n(2)});
    case ErrorKind::kBitmapMemory: return Text(Say::kBitmapMemory, {n(0), n(1)});
    case ErrorKind::kRoundRange: return Text(Say::kRoundRange);
    case ErrorKind::kPictureSize: return Text(Say::kPictureSize, {n(0)});
    case ErrorKind::kCoordinate: return Text(Say::kCoordinate, {n(0), n(1)});
    case ErrorKind::kShape: return Text(Say::kShape);
    case ErrorKind::kPlayback: return Text(Say::kPlayback);
    case ErrorKind::kEmf: return Text(Say::kEmf);
    case ErrorKind::kPlainLayers: return Text(Say::kPlainLayers);
    case ErrorKind::kExtendedParts: return Text(Say::kExtendedParts);
    case ErrorKind::kSvgId: return Text(Say::kSvgId);
  }
  // Reached by a kind without a case; with no default label, compiler warnings can still point
  // such a kind out.
  return e.what();
}

QString JoinNames(const QStringList& names, const char* last) {
  const bool japanese = RenderLanguage() == Language::kJapanese;
  QString joined;
  for (qsizetype i = 0; i < names.size(); ++i) {
    if (i > 0) {
      // With `last` as "or", three names give "a, b or c" and two give "a or b"; Japanese uses one
      // separator throughout and ignores `last`.
      joined += japanese ? QStringLiteral("、")
                : i + 1 == names.size() ? QStringLiteral(" %1 ").arg(QLatin1String(last))
                                        : QStringLiteral(", ");
    }
    joined += names[i];
  }
  return joined;
}

QString Reason(int error) {
  if (RenderLanguage() == Language::kJapanese) {
    for (const Reasons& r : kReasons) {
      if (r.error == error) return QString::fromUtf8(r.japanese);
    }
  }
  // Also reached in Japanese for an error kReasons does not list.
  return QString::fromLocal8Bit(std::strerror(error));
}

}  // namespace velmora
