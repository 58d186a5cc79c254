// Runs velmora-render as a separate process and reads back what it wrote.
//
// 1. RenderProcess p(args, dir); p.Start(); ... p.Finish();  (or RunRender(args, dir))
// 2. Read p.result: how it ended, its stdout and stderr.
// 3. Judge the files with IsCompletePng / IsCompleteEmf / IsCompleteSvg.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

#include <cstdint>
#include <string>
#include <utility>

#ifndef VELMORA_RENDER
#error "VELMORA_RENDER must name the velmora-render binary"
#endif

namespace velmora::cli {

struct RenderResult {
  bool started = false;
  bool crashed = false;  // ended by a signal
  int exitCode = -1;
  QByteArray out;
  QByteArray err;

  // What the run looked like, for failure messages.
  std::string Describe(const QStringList& args) const {
    QString text = "velmora-render";
    for (const QString& a : args) text += " '" + a + "'";
    text += crashed ? QStringLiteral("\n  ended by a signal")
                    : QStringLiteral("\n  exit status %1").arg(exitCode);
    text += "\n  stdout: " + QString::fromUtf8(out.left(400));
    text += "\n  stderr: " + QString::fromUtf8(err.left(400));
    return text.toStdString();
  }
};

class RenderProcess {
 public:
  RenderProcess(QStringList args, const QString& workingDirectory) : args_(std::move(args)) {
    process_.setWorkingDirectory(workingDirectory);
    process_.setProgram(QStringLiteral(VELMORA_RENDER));
    process_.setArguments(args_);
  }
  void Start() { process_.start(); }
  // Sanitizer builds run several times slower; a minute is a hang, not a slow run.
  const RenderResult& Finish() {
    result.started = process_.waitForStarted(60000);
    if (result.started && !process_.waitForFinished(60000)) {
      process_.kill();
      process_.waitForFinished();
    }
    result.crashed = process_.exitStatus() == QProcess::CrashExit;
    result.exitCode = process_.exitCode();
    result.out = process_.readAllStandardOutput();
    result.err = process_.readAllStandardError();
    return result;
  }
  const QStringList& args() const { return args_; }

  RenderResult result;

 private:
  QStringList args_;
  QProcess process_;
};

inline RenderResult RunRender(const QStringList& args, const QString& workingDirectory) {
  RenderProcess p(args, workingDirectory);
  p.Start();
  return p.Finish();
}

inline QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every entry below `dir`, relative to it, directories marked with a trailing '/'.
inline QStringList Listing(const QString& dir) {
  QStringList names;
  QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    const QString name = QDir(dir).relativeFilePath(it.filePath());
    names << (it.fileInfo().isDir() && !it.fileInfo().isSymLink() ? name + "/" : name);
  }
  names.sort();
  return names;
}

// A PNG that decodes whole to `size` and ends with its IEND chunk, so a file
// cut short anywhere fails.
inline bool IsCompletePng(const QString& path, QSize size, std::string* why) {
  const QByteArray bytes = ReadAll(path);
  static const QByteArray kIend("\0\0\0\0IEND\xae\x42\x60\x82", 12);
  if (!bytes.startsWith("\x89PNG\r\n\x1a\n") || !bytes.endsWith(kIend)) {
    *why = "not a PNG from signature to IEND";
    return false;
  }
  QImage image;
  if (!image.loadFromData(bytes, "PNG")) {
    *why = "the PNG does not decode";
    return false;
  }
  if (image.size() != size) {
    *why = QStringLiteral("PNG is %1x%2, expected %3x%4")
               .arg(image.width()).arg(image.height()).arg(size.width()).arg(size.height())
               .toStdString();
    return false;
  }
  return true;
}

// The pixels per metre a PNG's pHYs chunk states, x and y, or {0, 0} without
// one (a reader then takes a density of its own).
inline QSize PngPixelsPerMetre(const QByteArray& png) {
  const qsizetype at = png.indexOf("pHYs");
  if (at < 4 || at + 13 > png.size()) return {};
  const auto u32 = [&](qsizetype i) {  // PNG is big-endian
    return static_cast<int>(static_cast<quint8>(png[i]) << 24 | static_cast<quint8>(png[i + 1]) << 16 |
                            static_cast<quint8>(png[i + 2]) << 8 | static_cast<quint8>(png[i + 3]));
  };
  if (png[at + 12] != 1) return {};  // in unknown units: an aspect ratio alone
  return {u32(at + 4), u32(at + 8)};
}

// An EMF whose records chain from the header, which states the file's length,
// to an EOF record that ends exactly at the end of the file.
inline bool IsCompleteEmf(const QString& path, std::string* why) {
  const QByteArray bytes = ReadAll(path);
  const auto u32 = [&](qsizetype at) {  // EMF is little-endian
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(bytes.at(at + i));
    return v;
  };
  constexpr std::uint32_t kHeader = 1, kEof = 14, kSignature = 0x464D4520;  // " EMF"
  if (bytes.size() < 108 || u32(0) != kHeader || u32(40) != kSignature) {
    *why = "no EMF header";
    return false;
  }
  if (u32(48) != static_cast<std::uint32_t>(bytes.size())) {
    *why = QStringLiteral("header says %1 bytes, file has %2").arg(u32(48)).arg(bytes.size())
               .toStdString();
    return false;
  }
  qsizetype at = 0;
  std::uint32_t type = 0;
  while (at + 8 <= bytes.size()) {
    type = u32(at);
    const std::uint32_t size = u32(at + 4);
    if (size < 8 || size % 4 != 0 || at + size > bytes.size()) {
      *why = QStringLiteral("record at byte %1 has a bad size %2").arg(at).arg(size).toStdString();
      return false;
    }
    at += size;
  }
  if (at != bytes.size() || type != kEof) {
    *why = "the records do not end with EOF at the end of the file";
    return false;
  }
  return true;
}

// A well-formed XML document whose root is an SVG element.
inline bool IsCompleteSvg(const QString& path, std::string* why) {
  QXmlStreamReader xml(ReadAll(path));
  bool root = false;
  while (!xml.atEnd()) {
    if (xml.readNext() == QXmlStreamReader::StartElement && !root) {
      root = true;
      if (xml.name() != QLatin1String("svg") ||
          xml.namespaceUri() != QLatin1String("http://www.w3.org/2000/svg")) {
        *why = "the root element is not svg";
        return false;
      }
    }
  }
  if (xml.hasError() || !root) {
    *why = "not well-formed XML: " + xml.errorString().toStdString();
    return false;
  }
  return true;
}

// Runs a desktop program that opens what the renderer wrote (LibreOffice,
// Inkscape) with `home` as its HOME, so that it keeps its settings there
// and never in the user's. False when it did not end within `ms`.
inline bool RunWithOwnHome(const QString& program, const QStringList& args, const QString& home, int ms) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("HOME", home);
  p.setProcessEnvironment(env);
  p.start(program, args);
  return p.waitForFinished(ms);
}

}  // namespace velmora::cli
