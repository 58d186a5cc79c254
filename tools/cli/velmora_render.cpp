// velmora-render: the picture of the window, rendered from the command line.
#include "cli/render_info.h"
#include "cli/render_options.h"
#include "encoders/animation.h"
#include "encoders/beat_annotation.h"
#include "encoders/gif_writer.h"
#include "encoders/hole_lists.h"
#include "encoders/printed_sheet.h"
#include "encoders/sheet_pdf.h"
#include "encoders/view_density.h"
#include "encoders/view_png.h"
#include "export/emf.h"
#include "export/emf_layers.h"
#include "export/png_writer.h"
#include "export/svg.h"
#include "files/arguments.h"
#include "files/frame_files.h"
#include "files/interruption.h"
#include "files/output_files.h"
#include "files/progress.h"
#include "files/render_messages.h"
#include "numbers/moire.h"
#include "raster/simd/dispatch.h"
#include "render/redraw.h"

#include <QCoreApplication>
#include <QImage>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using velmora::OutputFile;
using velmora::OutputFiles;
using velmora::UsageError;

// An argument may carry line breaks; the message must stay one line.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return text;
}

// Everything this program has to say about a failure is one line of its own;
// the libraries' warnings (libpng's on a full disk, QImage's on a failed
// allocation) would only add more lines for the same failure.
void QuietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtFatalMsg) std::fprintf(stderr, "velmora-render: %s\n", OneLine(message.toStdString()).c_str());
}

// VELMORA_CPU refused in the user's language: "baseline, avx2 and avx512"
// in English, "baseline、avx2、avx512" in Japanese.
std::string RefusalText(const velmora::LevelRefusal& refusal) {
  if (refusal.kind == velmora::LevelRefusal::kNotRunHere) {
    return velmora::Text(velmora::Say::kCpuNotRunHere, {QString::fromStdString(refusal.requested),
                                                        velmora::LevelName(velmora::HighestLevelHere())});
  }
  QStringList levels;
  for (const velmora::CpuLevel level : velmora::BuildLevels()) levels << velmora::LevelName(level);
  return velmora::Text(velmora::Say::kCpuNotALevel,
                       {QString::fromStdString(refusal.requested), velmora::JoinNames(levels, "and")});
}

// The view as PNG at the view's density, its pixels as places in the
// drawing method's colours; `annotate` draws onto a copy of the pixels, never
// onto the bitmap, and what it draws may take any colour.
QByteArray EncodePng(const velmora::TBitmap& bitmap, const velmora::DrawingMethod& method,
                     const std::function<void(QImage&)>& annotate = {}) {
  QByteArray bytes;
  const velmora::PngSink sink = [&bytes](const std::uint8_t* b, std::size_t n) {
    bytes.append(reinterpret_cast<const char*>(b), static_cast<qsizetype>(n));
  };
  if (!annotate) {
    velmora::WriteViewPng(sink, bitmap, method);
    return bytes;
  }
  QImage image = QImage(reinterpret_cast<const uchar*>(bitmap.Bits()), bitmap.Width(), bitmap.Height(),
                        bitmap.BytesPerLine(), QImage::Format_RGB32)
                     .copy();
  if (image.isNull()) throw std::bad_alloc();
  annotate(image);
  velmora::PngFormat format = velmora::ViewPngFormat(bitmap.Width(), bitmap.Height(), method);
  format.palette.clear();
  velmora::PngWriter png(format, sink);
  png.AddRows(reinterpret_cast<const velmora::Pixel*>(image.constBits()), image.bytesPerLine() / 4, image.height());
  png.Finish();
  return bytes;
}

// Draws the view in strips, each straight into the PNG, if one is asked
// for; the whole bitmap is never held. Gives what the redraw derived.
velmora::DrawingParameters DrawIntoPng(velmora::Velmora& v, const velmora::RenderOptions& o, OutputFiles& outputs,
                                       OutputFile* file) {
  if (file == nullptr) {
    // Nothing takes the pixels; the redraw is for the picture, which does
    // not depend on the paint box.
    return v.DrawVelmora(o.settings, 0, 0);
  }
  try {
    QByteArray pending;
    auto flush = [&] {
      outputs.Write(*file, pending);
      pending.clear();
    };
    const velmora::DrawingParameters drawn =
        velmora::DrawViewPng(v, o.settings, o.width, o.height, [&](const std::uint8_t* b, std::size_t n) {
          pending.append(reinterpret_cast<const char*>(b), static_cast<qsizetype>(n));
          if (pending.size() >= (1 << 20)) flush();
        });
    flush();
    return drawn;
  } catch (const std::bad_alloc&) {
    throw file->Error(ENOMEM);
  }
}

// Makes the bytes of one output and writes them; running out of memory on
// the way is reported as that output's failure.
template <typename Encode>
void WriteOutput(OutputFiles& outputs, OutputFile* file, Encode encode) {
  if (file == nullptr) return;
  QByteArray bytes;
  try {
    bytes = encode();
  } catch (const std::bad_alloc&) {
    throw file->Error(ENOMEM);
  }
  outputs.Write(*file, bytes);
}

// A GIF sink that writes into `file` of `outputs`.
velmora::GifSink GifTo(OutputFiles& outputs, OutputFile& file) {
  return [&outputs, &file](const std::uint8_t* bytes, std::size_t count) {
    outputs.Write(file, QByteArrayView(bytes, static_cast<qsizetype>(count)));
  };
}

// Frames are written as they are rendered, and none of them, nor the GIF,
// lands unless all are complete.
int Animate(const velmora::RenderOptions& o) {
  velmora::AnimationFrames drawn;
  drawn.frames = o.animate->Frames(o.settings, o.bounce);
  drawn.width = o.width;
  drawn.height = o.height;
  drawn.fps = o.fps;
  OutputFiles outputs;
  std::optional<velmora::FrameFiles> frames;
  velmora::AnimationOutputs out;
  if (!o.png.isEmpty()) {
    frames.emplace("--png", o.png, outputs);
    out.png = [&frames](int number, const std::function<void(const velmora::PngSink&)>& encode) {
      frames->Write(number, [&encode](QIODevice& file) {
        bool written = true;
        encode([&](const std::uint8_t* bytes, std::size_t count) {
          written = written && file.write(reinterpret_cast<const char*>(bytes), static_cast<qint64>(count)) ==
                                   static_cast<qint64>(count);
        });
        return written;
      });
    };
  }
  if (!o.gif.isEmpty()) {
    if (frames) {
      const int same = frames->Find(velmora::ArgumentBytes(o.gif), static_cast<int>(drawn.frames.size()));
      if (same >= 0) {
        throw UsageError(velmora::Text(velmora::Say::kGifSameAsFrame, {QString::number(same), velmora::Echo(o.gif)}));
      }
    }
    out.gif = GifTo(outputs, outputs.Add("--gif", velmora::ArgumentBytes(o.gif)));
  }
  // A progress line while standard error is a terminal, ended before
  // anything else is said.
  velmora::Progress progress(static_cast<int>(drawn.frames.size()));
  out.progress = [&progress](int done, int) { progress.Done(done); };
  velmora::RenderAnimation(drawn, out);
  outputs.Commit();
  return 0;
}

// Outputs that are images in bytes no terminal shows: like gzip, the
// renderer does not write them onto one.
void RefuseBinaryOnTerminal(const velmora::RenderOptions& o) {
  if (!isatty(STDOUT_FILENO)) return;
  const std::pair<const char*, const QString*> binary[] = {
      {"--png", &o.png}, {"--gif", &o.gif}, {"--emf", &o.emf}, {"--emf-layers", &o.emfLayers}, {"--pdf", &o.pdf}};
  for (const auto& [option, name] : binary) {
    if (*name == QLatin1String(velmora::kStandardOutput)) {
      throw UsageError(velmora::Text(velmora::Say::kBinaryOnTerminal, {QString::fromLatin1(option)}));
    }
  }
}

int Run(const QStringList& arguments) {
  const velmora::RenderOptions o = velmora::ParseRenderOptions(arguments);
  if (o.help) {
    velmora::WriteStandardOutput(velmora::RenderUsage().toUtf8());
    return 0;
  }
  if (o.version) {
    velmora::WriteStandardOutput("velmora-render " VELMORA_VERSION "\n");
    return 0;
  }
  if (o.png.isEmpty() && o.gif.isEmpty() && o.emf.isEmpty() && o.emfLayers.isEmpty() && o.svg.isEmpty() &&
      o.pdf.isEmpty() && o.holes.isEmpty() && o.dxf.isEmpty() && !o.info && !o.json) {
    throw UsageError(velmora::Text(velmora::Say::kNothingToDo));
  }
  RefuseBinaryOnTerminal(o);
  if (o.animate) return Animate(o);
  // Every output is checked and made ready before the picture is drawn.
  OutputFiles outputs;
  auto add = [&](const char* option, const QString& name) -> OutputFile* {
    return name.isEmpty() ? nullptr : &outputs.Add(QString::fromLatin1(option), velmora::ArgumentBytes(name));
  };
  OutputFile* png = add("--png", o.png);
  OutputFile* emf = add("--emf", o.emf);
  OutputFile* emfLayers = add("--emf-layers", o.emfLayers);
  OutputFile* svg = add("--svg", o.svg);
  OutputFile* gif = add("--gif", o.gif);
  OutputFile* pdf = add("--pdf", o.pdf);
  OutputFile* holes = add("--holes", o.holes);
  OutputFile* dxf = add("--dxf", o.dxf);
  for (const OutputFile* f : {png, emf, emfLayers, svg, gif, pdf, holes, dxf}) {
    if ((o.info || o.json) && f != nullptr && f->IsStandardOutput()) {
      throw UsageError(velmora::Text(velmora::Say::kTextAndFileOnStandardOutput,
                                     {QString::fromLatin1(o.json ? "--json" : "--info"), f->Option()}));
    }
  }

  // Only the GIF, the beat drawn over the view and what --info counts need
  // the whole bitmap; otherwise it is drawn in strips, into the PNG if any.
  velmora::Velmora v;
  const bool whole = gif != nullptr || o.annotate || o.info || o.json;
  const velmora::DrawingParameters drawn =
      whole ? v.DrawVelmora(o.settings, o.width, o.height) : DrawIntoPng(v, o, outputs, png);

  if (whole) {
    WriteOutput(outputs, png, [&] {
      if (!o.annotate) return EncodePng(v.wbm, *drawn.method);
      // The strongest beat that fits the picture, as --info lists it first;
      // sheets that coincide have none, nor have those whose only beats are
      // longer than the picture, and their view is left as it is.
      const long double scale = velmora::ViewScale(o.width, o.height, drawn.Num);
      const std::vector<velmora::VisibleBeat> beats =
          velmora::VisibleBeats(o.settings.positions, drawn, scale, 1);
      return EncodePng(v.wbm, *drawn.method, [&](QImage& image) {
        if (beats.empty() || beats[0].longerThanPicture) return;
        velmora::AnnotateBeat(image, velmora::ViewSquare(o.width, o.height),
                              static_cast<double>(beats[0].direction), static_cast<double>(beats[0].periodPixels));
      });
    });
  }
  WriteOutput(outputs, emf, [&] {
    const std::vector<std::uint8_t> bytes = velmora::WriteEmf(*v.Mfile, velmora::kViewDevice);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
  });
  WriteOutput(outputs, emfLayers, [&] {
    const std::vector<std::uint8_t> bytes = velmora::WriteLayersEmf(
        *v.Mfile, velmora::ViewSquare(o.width, o.height), o.width, o.height, velmora::kViewDevice);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
  });
  WriteOutput(outputs, svg, [&] {
    // Both sheets are the view; one sheet alone is that sheet as printed.
    return QByteArray::fromStdString(
        o.sheet == velmora::SheetChoice::Both
            ? velmora::WriteSvg(*v.Mfile)
            : velmora::PrintedSheetSvg(*v.Mfile, o.sheet));
  });
  if (gif != nullptr) velmora::WriteGif(GifTo(outputs, *gif), v.wbm, *drawn.method);
  // The printed outputs share the page's scale.
  const velmora::PrintLayout layout = o.pitchMm > 0 ? velmora::LayoutForPitch(o.pitchMm, drawn.dd, drawn.Num)
                                                    : velmora::LayoutOnPaper(o.paper, drawn.Num, !o.bare);
  WriteOutput(outputs, holes, [&] {
    return QByteArray::fromStdString(
        velmora::HolesCsv(velmora::PrintedSheets(*v.Mfile, o.sheet), layout.mmPerUnit));
  });
  WriteOutput(outputs, dxf, [&] {
    return QByteArray::fromStdString(
        velmora::HolesDxf(velmora::PrintedSheets(*v.Mfile, o.sheet), layout.mmPerUnit, drawn.Num));
  });
  WriteOutput(outputs, pdf, [&] {
    const std::vector<velmora::PrintedSheet> sheets = velmora::PrintedSheets(*v.Mfile, o.sheet);
    velmora::PageNotes notes;
    notes.bare = o.bare;
    for (const velmora::PrintedSheet& sheet : sheets) {
      notes.captions.push_back(velmora::SheetCaption(drawn, o.settings.positions.rotation, sheet, layout));
    }
    std::optional<std::string> font;
    if (!o.bare) font = velmora::LiberationSansFont();
    if (font) notes.font = *font;
    return QByteArray::fromStdString(velmora::SheetsPdf(sheets, layout, drawn.Num, notes));
  });
  outputs.Commit();

  if (o.info || o.json) {
    const velmora::RenderInfo info = velmora::DescribeRender(v, o.settings, o.width, o.height);
    velmora::WriteStandardOutput(
        QByteArray::fromStdString(o.json ? velmora::InfoJson(info) : velmora::InfoText(info)));
  }
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  velmora::KeepStandardStreamsOpen();
  // Checked here, before anything is drawn, so that the refusal is in the
  // renderer's form and status.
  if (const std::optional<velmora::LevelRefusal> refusal = velmora::RefusedLevel(std::getenv("VELMORA_CPU"))) {
    std::fprintf(stderr, "velmora-render: %s\n", OneLine(RefusalText(*refusal)).c_str());
    return 2;
  }
  velmora::PrepareSignals();
  qInstallMessageHandler(QuietQtMessages);
  // The PDF sets its text with its own font reader, so no output needs
  // Qt's fonts or a GUI application.
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("velmora-render");
  QCoreApplication::setApplicationVersion(VELMORA_VERSION);
  try {
    // From argv, not QCoreApplication::arguments(): file names keep their
    // bytes.
    return Run(velmora::ArgumentsFromArgv(argc, argv));
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "velmora-render: %s\n", velmora::Reason(ENOMEM).toStdString().c_str());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmora-render: %s\n", OneLine(velmora::ErrorText(e)).c_str());
    return 2;
  }
}
