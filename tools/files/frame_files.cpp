#include "files/frame_files.h"

#include "files/arguments.h"
#include "files/output_files.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

QString Reason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

}  // namespace

bool FrameFiles::IsPattern(const QString& pattern) { return ParsePattern(ArgumentBytes(pattern)).has_value(); }

FrameFiles::FrameFiles(QString option, const QString& pattern) : option_(std::move(option)) {
  const std::optional<Pattern> p = ParsePattern(ArgumentBytes(pattern));
  if (!p) throw std::invalid_argument("not a frame name pattern: " + Echo(pattern).toStdString());
  before_ = p->before;
  width_ = p->width;
  after_ = p->after;
}

FrameFiles::~FrameFiles() {
  for (const Frame& f : frames_) {
    if (!f.committed) unlink(f.temporary.constData());
  }
}

QByteArray FrameFiles::Name(int number) const {
  return before_ + QString::number(number).rightJustified(width_, '0').toLatin1() + after_;
}

int FrameFiles::Find(const QByteArray& name, int count) const {
  for (int i = 0; i < count; ++i) {
    if (Name(i) == name) return i;
  }
  return -1;
}

void FrameFiles::Fail(const QByteArray& target, const QString& why) const {
  throw OutputError(QStringLiteral("%1: cannot write %2: %3")
                        .arg(option_, Echo(target), why).toStdString());
}

void FrameFiles::Write(int number, const std::function<bool(QIODevice&)>& write) {
  const QByteArray target = Name(number);
  const qsizetype slash = target.lastIndexOf('/');
  QByteArray temporary = target.left(slash + 1) + "." + target.mid(slash + 1) + ".XXXXXX";
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) Fail(target, Reason(errno));
  struct stat st {};
  const bool existed = ::stat(target.constData(), &st) == 0;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    frames_.push_back({temporary, target, existed});
  }
  QFile file;
  if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    Fail(target, file.errorString());
  }
  // A frame that replaces a file keeps that file's permissions.
  if (::fchmod(fd, existed ? (st.st_mode & 07777) : NewFileMode()) != 0) Fail(target, Reason(errno));
  if (!write(file) || !file.flush()) Fail(target, file.errorString());
  file.close();
  if (file.error() != QFileDevice::NoError) Fail(target, file.errorString());
}

void FrameFiles::CommitAll() {
  for (Frame& f : frames_) {
    if (std::rename(f.temporary.constData(), f.target.constData()) != 0) {
      const int error = errno;
      RemoveCommitted();
      Fail(f.target, Reason(error));
    }
    f.committed = true;
  }
}

void FrameFiles::RemoveCommitted() {
  for (Frame& f : frames_) {
    if (f.committed && !f.existed) unlink(f.target.constData());
  }
}

}  // namespace velmora
