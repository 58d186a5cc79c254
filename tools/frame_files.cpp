/*
 * Writes numbered frames under temporary names and gives them their real names only when asked.
 * The constructor splits the name pattern around its number, Write fills a temporary file beside
 * the target and records it in frames_, and CommitAll renames what was recorded. The destructor
 * removes temporaries that were not committed, and RemoveCommitted lets a caller take new frames
 * back when a later step fails.
 */
#include "frame_files.h"

#include "render_options.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace velmora {
namespace {

unsigned CurrentUmask() {
  // umask can only be read by setting it; this runs before any other thread.
  const mode_t mask = umask(0);
  // Restored at once: until then, a file created by the process would get every permission bit it
  // asks for.
  umask(mask);
  return mask;
}

// %% as one %, so that what is left shows the one conversion.
QString WithoutDoublePercent(const QString& pattern) {
  return QString(pattern).replace(QStringLiteral("%%"), QStringLiteral("\x01"));
}

}  // namespace

void FrameFiles::CheckPattern(const QString& option, const QString& pattern) {
  static const QRegularExpression one("^[^%]*%(?:0[1-9])?d[^%]*$");
  if (!one.match(WithoutDoublePercent(pattern)).hasMatch()) {
    throw UsageError((option + " needs one %d or %0Nd in the name for the frame number, as "
                               "frame-%04d.png, got '" + pattern + "'").toStdString());
  }
}

FrameFiles::FrameFiles(QString option, QString pattern)
    : option_(std::move(option)), mode_(0666u & ~CurrentUmask()) {
  CheckPattern(option_, pattern);
  const QString plain = WithoutDoublePercent(pattern);
  const qsizetype at = plain.indexOf('%');
  const qsizetype end = plain.indexOf('d', at);
  // For "frame-%04d.png", at is 6 and end is 9, so the one digit at 8 gives width 4. A plain %d
  // gives 0, which means no padding.
  width_ = end - at > 1 ? plain.mid(at + 2, end - at - 2).toInt() : 0;
  before_ = plain.left(at).replace(QChar(1), QChar('%'));
  after_ = plain.mid(end + 1).replace(QChar(1), QChar('%'));
}

FrameFiles::~FrameFiles() {
  for (const Frame& f : frames_) {
    if (!f.committed) QFile::remove(f.temporary);
  }
}

QString FrameFiles::Name(int number) const {
  return before_ + QStringLiteral("%1").arg(number, width_, 10, QChar('0')) + after_;
}

void FrameFiles::Fail(const QString& target, const QString& why) const {
  throw UsageError(
      QStringLiteral("%1: cannot write '%2': %3").arg(option_, target, why).toStdString());
}

void FrameFiles::Write(int number, const std::function<bool(QIODevice&)>& write) {
  const QString target = Name(number);
  const QFileInfo info(target);
  QTemporaryFile file(info.absolutePath() + "/." + info.fileName() + ".XXXXXX");
  // The file must outlive this object until CommitAll, so the record in frames_ takes over its
  // removal.
  file.setAutoRemove(false);
  if (!file.open()) Fail(target, file.errorString());
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    frames_.push_back({file.fileName(), target, info.exists()});
  }
  // A frame that replaces a file keeps that file's permissions.
  struct stat st {};
  const bool keep = ::stat(QFile::encodeName(target).constData(), &st) == 0;
  if (::fchmod(file.handle(), keep ? (st.st_mode & 07777) : mode_) != 0) {
    Fail(target, QString::fromLocal8Bit(std::strerror(errno)));
  }
  if (!write(file) || !file.flush()) Fail(target, file.errorString());
  file.close();
  if (file.error() != QFileDevice::NoError) Fail(target, file.errorString());
}

void FrameFiles::CommitAll() {
  for (Frame& f : frames_) {
    if (std::rename(QFile::encodeName(f.temporary).constData(),
                    QFile::encodeName(f.target).constData()) != 0) {
      // Read before the clean-up, whose own calls may change errno.
      const QString why = QString::fromLocal8Bit(std::strerror(errno));
      RemoveCommitted();
      Fail(f.target, why);
    }
    f.committed = true;
  }
}

void FrameFiles::RemoveCommitted() {
  for (Frame& f : frames_) {
    // A target that existed before stays, now with the new frame, as its old contents are already
    // gone.
    if (f.committed && !f.existed) QFile::remove(f.target);
  }
}

}  // namespace velmora
