#include "files/output_files.h"

#include "files/arguments.h"
#include "files/interruption.h"
#include "files/render_messages.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace velmora {
namespace {

QByteArray DirectoryOf(const QByteArray& path) {
  const qsizetype slash = path.lastIndexOf('/');
  if (slash < 0) return ".";
  if (slash == 0) return "/";
  return path.left(slash);
}

QByteArray EntryOf(const QByteArray& path) { return path.mid(path.lastIndexOf('/') + 1); }

// Writes all of `bytes`; errno is set when it returns false.
bool WriteAll(int fd, QByteArrayView bytes) {
  const char* p = bytes.data();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t n = write(fd, p, static_cast<std::size_t>(left));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= n;
  }
  return true;
}

}  // namespace

mode_t NewFileMode() {
  // The process's umask can only be read by setting it; read once, before
  // any thread writes a file.
  static const mode_t mode = [] {
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

namespace {
bool standardOutputClosed = false;
}  // namespace

void KeepStandardStreamsOpen() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is the one just found closed.
    const int held = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (held >= 0 && held != fd) close(held);
    if (fd == STDOUT_FILENO) standardOutputClosed = true;
  }
}

bool StandardOutputClosed() { return standardOutputClosed; }

void WriteStandardOutput(QByteArrayView bytes) {
  if (standardOutputClosed) throw OutputError(Text(Say::kStandardOutputClosed));
  if (!WriteAll(STDOUT_FILENO, bytes)) {
    throw OutputError(Text(Say::kStandardOutputFailed, {Reason(errno)}));
  }
}

OutputError OutputFile::Error(int error) const { return Error(Reason(error)); }

OutputError OutputFile::Error(const QString& reason) const {
  return OutputError(IsStandardOutput() ? Text(Say::kCannotWriteStandardOutput, {option_, reason})
                                        : Text(Say::kCannotWriteFile, {option_, Echo(name_), reason}));
}

OutputFiles::~OutputFiles() {
  if (!committed_) Discard();
}

void OutputFiles::Discard() {
  const HoldInterrupts hold;
  for (const auto& f : files_) {
    if (f->fd_ >= 0 && f->kind_ != OutputFile::Kind::StandardOutput) close(f->fd_);
    f->fd_ = -1;
    if (!f->temporary_.isEmpty()) {
      unlink(f->temporary_.constData());
      UnlistTemporary(f->temporary_);
      f->temporary_.clear();
    }
  }
}

OutputFile& OutputFiles::Add(const QString& option, const QByteArray& name) {
  auto file = std::make_unique<OutputFile>();
  OutputFile& f = *file;
  f.option_ = option;
  f.name_ = name;
  struct stat st {};
  if (name == kStandardOutput) {
    f.kind_ = OutputFile::Kind::StandardOutput;
    for (const auto& other : files_) {
      if (other->IsStandardOutput()) {
        throw OutputError(Text(Say::kTwoOnStandardOutput, {other->option_, option}));
      }
    }
    if (standardOutputClosed) throw f.Error(QString::fromStdString(Text(Say::kItIsClosed)));
    if (fstat(STDOUT_FILENO, &st) != 0) throw f.Error(errno);
    f.fd_ = STDOUT_FILENO;
    f.existed_ = true;
    f.device_ = st.st_dev;
    f.inode_ = st.st_ino;
  } else if (lstat(name.constData(), &st) != 0) {
    if (errno != ENOENT) throw f.Error(errno);
    AddNew(f, name);
  } else {
    f.existed_ = true;
    f.target_ = name;
    if (S_ISLNK(st.st_mode)) {
      // The link stays; the file it leads to is written.
      if (stat(name.constData(), &st) != 0) {
        if (errno != ENOENT) throw f.Error(errno);
        AddNew(f, LinkTarget(f));
        return Added(std::move(file), st);
      }
      // A regular file is replaced beside the file the link names. Any other
      // kind is opened through the link itself: /dev/stdout or
      // /proc/self/fd/1 on a pipe leads to "pipe:[...]", which is no path.
      if (S_ISREG(st.st_mode)) {
        char* resolved = realpath(name.constData(), nullptr);
        if (resolved == nullptr) throw f.Error(errno);
        f.target_ = resolved;
        std::free(resolved);
      }
    }
    if (S_ISDIR(st.st_mode)) throw f.Error(EISDIR);
    if (S_ISREG(st.st_mode)) {
      // Replacing is allowed only where writing would be.
      if (access(f.target_.constData(), W_OK) != 0) throw f.Error(errno);
      f.kind_ = OutputFile::Kind::Replace;
    } else {
      f.kind_ = OutputFile::Kind::Direct;
    }
    f.device_ = st.st_dev;
    f.inode_ = st.st_ino;
  }

  return Added(std::move(file), st);
}

// A new file: its directory must be one, and the name must fit in it.
void OutputFiles::AddNew(OutputFile& f, const QByteArray& path) {
  if (path.endsWith('/')) throw f.Error(EISDIR);
  const QByteArray directory = DirectoryOf(path);
  struct stat dir {};
  if (stat(directory.constData(), &dir) != 0) throw f.Error(errno);
  if (!S_ISDIR(dir.st_mode)) throw f.Error(ENOTDIR);
  f.entry_ = EntryOf(path);
  const long nameMax = pathconf(directory.constData(), _PC_NAME_MAX);
  if (f.entry_.size() > (nameMax > 0 ? nameMax : NAME_MAX) || path.size() >= PATH_MAX) {
    throw f.Error(ENAMETOOLONG);
  }
  f.existed_ = false;
  f.kind_ = OutputFile::Kind::Replace;
  f.target_ = path;
  f.device_ = dir.st_dev;
  f.inode_ = dir.st_ino;
}

// Where a chain of symbolic links that ends in nothing leads: the file a
// shell's redirection would create.
QByteArray OutputFiles::LinkTarget(const OutputFile& f) {
  QByteArray path = f.name_;
  for (int hops = 0;; ++hops) {
    struct stat st {};
    if (lstat(path.constData(), &st) != 0) {
      if (errno == ENOENT) return path;
      throw f.Error(errno);
    }
    if (!S_ISLNK(st.st_mode) || hops == kMaxLinks) throw f.Error(ELOOP);
    QByteArray link(PATH_MAX, '\0');
    const ssize_t n = readlink(path.constData(), link.data(), static_cast<std::size_t>(link.size()));
    if (n < 0) throw f.Error(errno);
    if (n >= link.size()) throw f.Error(ENAMETOOLONG);
    link.truncate(n);
    path = link.startsWith('/') ? link : DirectoryOf(path) + '/' + link;
  }
}

OutputFile& OutputFiles::Added(std::unique_ptr<OutputFile> file, const struct stat& st) {
  OutputFile& f = *file;
  const QString& option = f.option_;
  const QByteArray& name = f.name_;
  for (const auto& other : files_) {
    if (other->device_ == f.device_ && other->inode_ == f.inode_ && other->existed_ == f.existed_ &&
        other->entry_ == f.entry_) {
      throw OutputError(Text(Say::kSameFile, {option, other->option_, Echo(name)}));
    }
  }

  // Listed before its temporary file is made, so that a failure from here
  // on still removes it.
  files_.push_back(std::move(file));
  if (f.kind_ == OutputFile::Kind::Replace) {
    // A short name of our own: the target's name may already be as long as
    // the directory allows.
    QByteArray path = DirectoryOf(f.target_) + "/.velmora-render-XXXXXX";
    {
      const HoldInterrupts hold;
      const int fd = mkostemp(path.data(), O_CLOEXEC);
      if (fd < 0) throw f.Error(errno);
      f.fd_ = fd;
      f.temporary_ = path;
      ListTemporary(path);
    }
    if (f.existed_) {
      // The replacement keeps the owner where we may set it (only root may
      // give a file away) and the permissions always.
      const bool ownerKept = fchown(f.fd_, st.st_uid, st.st_gid) == 0;
      static_cast<void>(ownerKept);
      if (fchmod(f.fd_, st.st_mode & 07777) != 0) throw f.Error(errno);
    } else if (fchmod(f.fd_, NewFileMode()) != 0) {
      throw f.Error(errno);
    }
  }
  return f;
}

void OutputFiles::Write(OutputFile& f, QByteArrayView bytes) {
  if (f.fd_ < 0) {
    f.fd_ = open(f.target_.constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (f.fd_ < 0) throw f.Error(errno);
    struct stat st {};
    if (fstat(f.fd_, &st) != 0) throw f.Error(errno);
    if (st.st_dev != f.device_ || st.st_ino != f.inode_) {
      throw f.Error(QString::fromStdString(Text(Say::kFileReplaced)));
    }
  }
  if (!WriteAll(f.fd_, bytes)) throw f.Error(errno);
}

void OutputFiles::Finish(OutputFile& f) {
  // Everything that can still fail before the output takes its place: some
  // file systems report a full disk only when the data reach it.
  if (f.kind_ == OutputFile::Kind::StandardOutput || f.fd_ < 0) return;
  if (f.kind_ == OutputFile::Kind::Replace && fsync(f.fd_) != 0) throw f.Error(errno);
  const int fd = f.fd_;
  f.fd_ = -1;
  if (close(fd) != 0) throw f.Error(errno);
}

void OutputFiles::Commit() {
  for (const auto& f : files_) Finish(*f);
  const HoldInterrupts hold;
  for (auto f = files_.begin(); f != files_.end(); ++f) {
    OutputFile& o = **f;
    if (o.kind_ != OutputFile::Kind::Replace) continue;
    if (rename(o.temporary_.constData(), o.target_.constData()) == 0) {
      UnlistTemporary(o.temporary_);
      o.temporary_.clear();
      continue;
    }
    const int error = errno;
    for (auto done = files_.begin(); done != f; ++done) {
      if ((*done)->kind_ == OutputFile::Kind::Replace && !(*done)->existed_) unlink((*done)->target_.constData());
    }
    throw o.Error(error);
  }
  committed_ = true;
}

}  // namespace velmora
