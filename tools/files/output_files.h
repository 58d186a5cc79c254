// files/: the bottom group of velmora-render. Names kept as the bytes they
// were given (arguments.h), outputs and numbered frames written to a
// temporary beside their target and renamed into place (output_files.h,
// frame_files.h), the one handling of signals with the removal of
// temporaries on an interrupt (interruption.h), the progress line, and the
// table of every message in Japanese and English (render_messages.h). It
// includes Qt Core, the system's headers and, of the core, only the
// header-only language choice and error kinds of base/; none of the other
// groups of tools/.
// May include: no other group.
//
// The files velmora-render writes: nothing lost, nothing replaced that should
// not be, and neither a partial output nor a temporary file left behind by a
// failed or interrupted run.
//
// Use:
//   1. PrepareSignals() (interruption.h) once, at the start of main.
//   2. OutputFiles files;
//      OutputFile& f = files.Add("--png", name);  for every output, before the work
//   3. files.Write(f, bytes);                      as often as needed
//      files.Finish(f);                            optionally, once it is whole
//   4. files.Commit();                             every output takes its place
// Every failure throws OutputError, whose text is one line naming the option,
// the file and the system's reason. Until Commit has returned, destroying the
// OutputFiles removes every temporary file it made, and so does an interrupt
// (interruption.h).
//
// What a name is written as (a name is the argument's bytes):
// - a regular file, new or existing, or a symbolic link to one: a temporary
//   file in the target's directory, renamed onto the target by Commit, so the
//   target is either as it was or complete; an existing file keeps its
//   permissions, and a link stays a link;
// - an existing file of another kind (a character device, a FIFO): written
//   directly, as cp would, and never replaced;
// - "-": standard output, written directly;
// - a symbolic link to nothing: the file it names is created, as a shell's
//   redirection would, and the link stays;
// - a directory: refused.
// Two outputs are one file when they name one inode (through symbolic or hard
// links), or, for names that do not exist yet, one name in one directory.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <sys/stat.h>
#include <sys/types.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace velmora {

// A file that cannot be written; what() is one line for stderr.
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes all of `bytes` to standard output; throws OutputError ("cannot
// write to standard output: reason") when they do not all get there.
void WriteStandardOutput(QByteArrayView bytes);

// To be called first in main. A program started with standard input,
// output or error closed would give that number to the next file it opens
// (Qt's event file descriptor, an output's temporary file), and its output
// would go there. Each closed one is held on /dev/null instead; standard
// output, when closed, is then refused as such by WriteStandardOutput and
// by an output of "-".
void KeepStandardStreamsOpen();
bool StandardOutputClosed();

// The permissions a new file gets: rw for all, less the process's umask.
mode_t NewFileMode();

// "-" as a file name.
inline constexpr const char* kStandardOutput = "-";

class OutputFile {
 public:
  const QString& Option() const { return option_; }
  bool IsStandardOutput() const { return kind_ == Kind::StandardOutput; }
  // "--png: cannot write 'name': reason" for a reason of errno `error`.
  OutputError Error(int error) const;
  OutputError Error(const QString& reason) const;

 private:
  friend class OutputFiles;
  enum class Kind { Replace, Direct, StandardOutput };

  QString option_;
  QByteArray name_;  // as given
  Kind kind_ = Kind::Replace;
  QByteArray target_;  // Replace: the file renamed onto; Direct: the file opened
  bool existed_ = false;
  // Identity: the inode of the file, or of its directory and `entry_` for a
  // new file.
  dev_t device_ = 0;
  ino_t inode_ = 0;
  QByteArray entry_;
  int fd_ = -1;
  QByteArray temporary_;  // Replace: the temporary file's path
};

class OutputFiles {
 public:
  OutputFiles() = default;
  ~OutputFiles();
  OutputFiles(const OutputFiles&) = delete;
  OutputFiles& operator=(const OutputFiles&) = delete;

  // `option` names the output in messages, as "--png". The returned
  // reference stays valid as long as this object.
  // Add may be called from any thread, but from one at a time; Write and
  // Finish from any thread, for different files at once.
  OutputFile& Add(const QString& option, const QByteArray& name);
  void Write(OutputFile& file, QByteArrayView bytes);
  // Brings a file written in full to its disk and closes it, which Commit
  // would do otherwise; nothing more may be written to it.
  void Finish(OutputFile& file);
  // Puts every output in place. A failure here removes the new files already
  // put in place; files that existed are replaced, never removed.
  void Commit();

 private:
  static constexpr int kMaxLinks = 40;  // as the kernel follows

  void AddNew(OutputFile& f, const QByteArray& path);
  static QByteArray LinkTarget(const OutputFile& f);
  OutputFile& Added(std::unique_ptr<OutputFile> file, const struct stat& st);
  void Discard();

  std::vector<std::unique_ptr<OutputFile>> files_;
  bool committed_ = false;
};

}  // namespace velmora
