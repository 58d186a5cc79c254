// Numbered frame files named by a pattern such as frame-%04d.png.
//
// Each frame is written to a temporary file beside its target, and none of
// them takes its name before all are written: a run that fails or is
// interrupted leaves neither a frame nor a temporary file behind.
// Use:
//   FrameFiles frames("--png", pattern);       // the pattern is checked here
//   frames.Write(n, [](QIODevice& f) { ... });  // for every frame, any thread
//   frames.CommitAll();                         // or let it go to discard all
// Names are the pattern's bytes as given (arguments.h), with the number put in.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <functional>
#include <mutex>
#include <vector>

namespace velmora {

class FrameFiles {
 public:
  // The pattern must be one IsPattern accepts; any other throws
  // std::invalid_argument.
  FrameFiles(QString option, const QString& pattern);
  ~FrameFiles();
  FrameFiles(const FrameFiles&) = delete;
  FrameFiles& operator=(const FrameFiles&) = delete;

  // Whether the pattern holds exactly one %d or %0Nd (N from 1 to 9) and no
  // other % than %%.
  static bool IsPattern(const QString& pattern);
  // The name of frame `number`, as the file system takes it.
  QByteArray Name(int number) const;
  // The first of frames 0 .. count - 1 named `name`, or -1.
  int Find(const QByteArray& name, int count) const;

  // `write` fills a new temporary file for frame `number` and returns false
  // if it failed. Throws OutputError naming the option, the file and why.
  void Write(int number, const std::function<bool(QIODevice&)>& write);
  // Gives every frame its name. When one cannot be given, the frames that
  // were new are removed again and OutputError is thrown.
  void CommitAll();
  // Removes the frames committed that were not there before, for a later
  // output that failed.
  void RemoveCommitted();

 private:
  struct Frame {
    QByteArray temporary;
    QByteArray target;
    bool existed;
    bool committed = false;
  };
  [[noreturn]] void Fail(const QByteArray& target, const QString& why) const;

  QString option_;
  QByteArray before_;  // the pattern around its number
  QByteArray after_;
  int width_ = 0;  // zero-padded to this many digits
  std::mutex mutex_;
  std::vector<Frame> frames_;
};

}  // namespace velmora
