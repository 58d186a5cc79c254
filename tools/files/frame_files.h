// Numbered frame files named by a pattern such as frame-%04d.png.
//
// Each frame is an output of an OutputFiles (output_files.h), so it is
// written as every other output is: a regular file to a temporary beside it,
// none of them taking its name before OutputFiles::Commit puts all outputs in
// place; a run that fails or is interrupted leaves neither a frame nor a
// temporary file behind.
// Use:
//   OutputFiles outputs;
//   FrameFiles frames("--png", pattern, outputs);  // a pattern IsPattern takes
//   frames.Write(n, [](QIODevice& f) { ... });     // for every frame, any thread
//   outputs.Commit();                              // or let it go to discard all
// Names are the pattern's bytes as given (arguments.h), with the number put in.
#pragma once

#include "files/output_files.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <functional>
#include <mutex>

namespace velmora {

class FrameFiles {
 public:
  // The pattern must be one IsPattern accepts; any other throws
  // std::invalid_argument. `outputs` must outlive this object.
  FrameFiles(QString option, const QString& pattern, OutputFiles& outputs);
  FrameFiles(const FrameFiles&) = delete;
  FrameFiles& operator=(const FrameFiles&) = delete;

  // Whether the pattern holds exactly one %d or %0Nd (N from 1 to 9) and no
  // other % than %%.
  static bool IsPattern(const QString& pattern);
  // The name of frame `number`, as the file system takes it.
  QByteArray Name(int number) const;
  // The first of frames 0 .. count - 1 named `name`, or -1.
  int Find(const QByteArray& name, int count) const;

  // Adds frame `number` to the outputs, and `write` fills it; `write` returns
  // false if it failed. Throws OutputError naming the option, the file and
  // why.
  void Write(int number, const std::function<bool(QIODevice&)>& write);

 private:
  QString option_;
  QByteArray before_;  // the pattern around its number
  QByteArray after_;
  int width_ = 0;  // zero-padded to this many digits
  OutputFiles& outputs_;
  std::mutex mutex_;  // over adding to outputs_
};

}  // namespace velmora
