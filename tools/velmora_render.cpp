// velmora-render: the picture of the window, rendered from the command line.
#include "animation.h"
#include "emf.h"
#include "gif_writer.h"
#include "interruption.h"
#include "redraw.h"
#include "render_info.h"
#include "printed_sheet.h"
#include "render_options.h"
#include "sheet_pdf.h"
#include "svg.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>

#include <climits>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using velmora::UsageError;

// Every output is written to a temporary file beside its target and renamed
// only after all of them were written, so a failure leaves no partial file.
// Qt's temporary file is anonymous and gets its name only when committed, so
// a name the file system cannot hold is checked before anything is written.
class Outputs {
 public:
  // `option` names the output in messages, as "--png".
  QSaveFile& Open(const QString& option, const QString& path) {
    // Two outputs on one file would leave only the last one written there.
    const QString target = QFileInfo(path).absoluteFilePath();
    for (const Output& o : files_) {
      if (QFileInfo(o.file->fileName()).absoluteFilePath() == target) {
        throw UsageError(QStringLiteral("%1 names the same file as %2: '%3'")
                             .arg(option, o.option, path).toStdString());
      }
    }
    files_.push_back({option, std::make_unique<QSaveFile>(path), QFileInfo::exists(path)});
    Output& o = files_.back();
    if (!o.file->open(QIODevice::WriteOnly)) Fail(o);
    const QFileInfo info(path);
    const long nameMax = pathconf(QFile::encodeName(info.absolutePath()).constData(), _PC_NAME_MAX);
    if (QFile::encodeName(info.fileName()).size() > (nameMax > 0 ? nameMax : NAME_MAX) ||
        QFile::encodeName(info.absoluteFilePath()).size() >= PATH_MAX) {
      Fail(o, QStringLiteral("File name too long"));
    }
    return *o.file;
  }
  void Write(QSaveFile& f, const QByteArray& bytes) {
    if (f.write(bytes) == bytes.size()) return;
    for (const Output& o : files_) {
      if (o.file.get() == &f) Fail(o);
    }
  }
  // A commit that still fails takes the new files committed before it along.
  void CommitAll() {
    for (auto o = files_.begin(); o != files_.end(); ++o) {
      if (o->file->commit()) continue;
      for (auto done = files_.begin(); done != o; ++done) {
        if (!done->existed) QFile::remove(done->file->fileName());
      }
      Fail(*o);
    }
  }

 private:
  struct Output {
    QString option;
    std::unique_ptr<QSaveFile> file;
    bool existed;  // a file that was already there is replaced, never removed
  };

  [[noreturn]] static void Fail(const Output& o) { Fail(o, o.file->errorString()); }
  [[noreturn]] static void Fail(const Output& o, const QString& why) {
    throw UsageError(QStringLiteral("%1: cannot write '%2': %3")
                         .arg(o.option, o.file->fileName(), why)
                         .toStdString());
  }

  std::vector<Output> files_;
};

// An argument may carry line breaks; the message must stay one line.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return text;
}

// Frames are written as they are rendered, and none of them, nor the GIF,
// lands unless all are complete.
int Animate(const velmora::RenderOptions& o) {
  const velmora::InterruptionScope interruption;
  Outputs outputs;
  std::optional<velmora::FrameFiles> frames;
  velmora::AnimationOutputs out;
  if (!o.png.isEmpty()) {
    frames.emplace("--png", o.png);
    out.png = &*frames;
  }
  if (!o.gif.isEmpty()) {
    if (frames) {
      const QString gif = QFileInfo(o.gif).absoluteFilePath();
      const int count = static_cast<int>(o.animate->Positions(o.bounce).size());
      for (int i = 0; i < count; ++i) {
        if (QFileInfo(frames->Name(i)).absoluteFilePath() == gif) {
          throw UsageError(("--gif names the same file as frame " + QString::number(i) +
                            " of --png: '" + o.gif + "'").toStdString());
        }
      }
    }
    QSaveFile& f = outputs.Open("--gif", o.gif);
    out.gif = [&outputs, &f](const std::uint8_t* bytes, std::size_t count) {
      outputs.Write(f, QByteArray::fromRawData(reinterpret_cast<const char*>(bytes),
                                               static_cast<qsizetype>(count)));
    };
  }
  velmora::RenderAnimation(o, out, interruption);
  if (frames) frames->CommitAll();
  try {
    outputs.CommitAll();
  } catch (...) {
    if (frames) frames->RemoveCommitted();
    throw;
  }
  return 0;
}

int Run(const QStringList& arguments) {
  const velmora::RenderOptions o = velmora::ParseRenderOptions(arguments);
  if (o.help) {
    std::fputs(qPrintable(velmora::RenderUsage()), stdout);
    return 0;
  }
  if (o.animate) return Animate(o);
  velmora::Velmora v;
  v.mode = o.mode;
  v.ColorType = o.ColorType;
  v.penMode = velmora::ColorTripleFor(o.ColorType).penMode;
  v.DrawVelmora(o.positions, o.width, o.height);

  Outputs outputs;
  if (!o.png.isEmpty()) {
    const QImage image(reinterpret_cast<const uchar*>(v.wbm.Bits()), v.wbm.Width(),
                       v.wbm.Height(), v.wbm.Width() * 4, QImage::Format_RGB32);
    QSaveFile& f = outputs.Open("--png", o.png);
    if (!image.save(&f, "PNG")) {
      throw UsageError(
          ("--png: cannot write '" + o.png + "': the PNG encoder failed").toStdString());
    }
  }
  if (!o.emf.isEmpty()) {
    const std::vector<std::uint8_t> bytes = velmora::WriteEmf(*v.Mfile, velmora::kDevice96Dpi);
    outputs.Write(outputs.Open("--emf", o.emf),
                  QByteArray(reinterpret_cast<const char*>(bytes.data()),
                             static_cast<qsizetype>(bytes.size())));
  }
  if (!o.svg.isEmpty()) {
    // Both sheets are the view; one sheet alone is that sheet as printed.
    const std::string svg =
        o.sheet == velmora::SheetChoice::Both
            ? velmora::WriteSvg(*v.Mfile)
            : velmora::WriteSheetSvg(velmora::PrintedSheets(*v.Mfile, o.sheet).front(),
                                     v.Mfile->Width(), v.Mfile->Height());
    outputs.Write(outputs.Open("--svg", o.svg), QByteArray::fromStdString(svg));
  }
  if (!o.pdf.isEmpty()) {
    const velmora::PrintLayout layout = o.pitchMm > 0
                                            ? velmora::LayoutForPitch(o.pitchMm, v.dd, v.Num)
                                            : velmora::LayoutOnPaper(o.paper, v.Num);
    outputs.Write(outputs.Open("--pdf", o.pdf),
                  velmora::SheetsPdf(velmora::PrintedSheets(*v.Mfile, o.sheet), layout, v.Num));
  }
  if (!o.gif.isEmpty()) {
    QSaveFile& f = outputs.Open("--gif", o.gif);
    velmora::WriteGif(
        [&outputs, &f](const std::uint8_t* bytes, std::size_t count) {
          outputs.Write(f, QByteArray::fromRawData(reinterpret_cast<const char*>(bytes),
                                                   static_cast<qsizetype>(count)));
        },
        v.wbm, o.ColorType);
  }
  outputs.CommitAll();

  if (o.info || o.json) {
    const velmora::RenderInfo info = velmora::DescribeRender(v, o.positions, o.width, o.height);
    std::fputs((o.json ? velmora::InfoJson(info) : velmora::InfoText(info)).c_str(), stdout);
  }
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("velmora-render");
  QCoreApplication::setApplicationVersion("1.2.0.0");
  try {
    return Run(QCoreApplication::arguments());
  } catch (const velmora::Interrupted& e) {
    // Everything written so far is gone with the unwinding.
    velmora::EndBySignal(e.signal);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmora-render: %s\n", OneLine(e.what()).c_str());
    return 2;
  }
}
