/*
 * Splits a frame name pattern into the bytes around its number, builds names from those parts, and
 * passes each frame's bytes to the shared OutputFiles. Threads can write different frames at once,
 * because only adding an output takes the mutex; each frame is filled in its own buffer.
 */
#include "files/frame_files.h"

#include "files/arguments.h"
#include "files/output_files.h"

#include <QBuffer>

#include <cerrno>
#include <optional>
#include <stdexcept>

namespace velmora {
namespace {

// A pattern split around its one conversion, %% read as %.
struct Pattern {
  QByteArray before;
  int width = 0;  // of %0Nd, 0 for %d
  QByteArray after;
};

// Read as bytes: a name need not be UTF-8, and a %d is the same either way.
std::optional<Pattern> ParsePattern(const QByteArray& bytes) {
  Pattern p;
  int conversions = 0;
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    QByteArray& part = conversions == 0 ? p.before : p.after;
    if (bytes[i] != '%') {
      part += bytes[i];
      continue;
    }
    // Fewer than three bytes near the end, so a lone trailing % matches no case and is refused.
    // For a%03d.png this is 03d: width becomes 3 and i moves to the d.
    const QByteArray next = bytes.mid(i + 1, 3);
    if (next.startsWith('%')) {
      part += '%';
      i += 1;
    } else if (next.startsWith('d')) {
      ++conversions;
      i += 1;
    } else if (next.size() == 3 && next[0] == '0' && next[1] >= '1' && next[1] <= '9' &&
               next[2] == 'd') {
      ++conversions;
      p.width = next[1] - '0';
      i += 3;
    } else {
      return std::nullopt;
    }
    if (conversions > 1) return std::nullopt;
  }
  if (conversions != 1) return std::nullopt;
  return p;
}

}  // namespace

bool FrameFiles::IsPattern(const QString& pattern) { return ParsePattern(ArgumentBytes(pattern)).has_value(); }

FrameFiles::FrameFiles(QString option, const QString& pattern, OutputFiles& outputs)
    : option_(std::move(option)), outputs_(outputs) {
  const std::optional<Pattern> p = ParsePattern(ArgumentBytes(pattern));
  if (!p) throw std::invalid_argument("not a frame name pattern: " + Echo(pattern).toStdString());
  before_ = p->before;
  width_ = p->width;
  after_ = p->after;
}

QByteArray FrameFiles::Name(int number) const {
  // Padding never cuts: with %02d, 7 becomes 07 and 123 stays 123.
  return before_ + QString::number(number).rightJustified(width_, '0').toLatin1() + after_;
}

int FrameFiles::Find(const QByteArray& name, int count) const {
  for (int i = 0; i < count; ++i) {
    if (Name(i) == name) return i;
  }
  return -1;
}

void FrameFiles::Write(int number, const std::function<bool(QIODevice&)>& write) {
  OutputFile* file = nullptr;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // The reference outlives the lock, and later calls to Add do not move the file it names.
    file = &outputs_.Add(option_, Name(number));
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // Written in memory, the only way this can fail is memory.
  if (!write(buffer)) throw file->Error(ENOMEM);
  outputs_.Write(*file, bytes);
  // Closes a regular file's descriptor now, so a long run does not hold one open per frame until
  // Commit.
  outputs_.Finish(*file);
}

}  // namespace velmora
