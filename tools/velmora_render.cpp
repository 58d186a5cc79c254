// velmora-render: the picture of the window, rendered from the command line.
#include "arguments.h"
#include "emf.h"
#include "output_files.h"
#include "redraw.h"
#include "render_options.h"
#include "svg.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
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

QByteArray EncodePng(const velmora::TBitmap& bitmap) {
  const QImage image(reinterpret_cast<const uchar*>(bitmap.Bits()), bitmap.Width(), bitmap.Height(),
                     bitmap.Width() * 4, QImage::Format_RGB32);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // Encoded in memory, the only way this can fail is memory.
  if (!image.save(&buffer, "PNG")) throw std::bad_alloc();
  return bytes;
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

int Run(const QStringList& arguments) {
  const velmora::RenderOptions o = velmora::ParseRenderOptions(arguments);
  if (o.help) {
    velmora::WriteStandardOutput(velmora::RenderUsage().toUtf8());
    return 0;
  }
  // Every output is checked and made ready before the picture is drawn.
  OutputFiles outputs;
  auto add = [&](const char* option, const QString& name) -> OutputFile* {
    return name.isEmpty() ? nullptr : &outputs.Add(QString::fromLatin1(option), velmora::ArgumentBytes(name));
  };
  OutputFile* png = add("--png", o.png);
  OutputFile* emf = add("--emf", o.emf);
  OutputFile* svg = add("--svg", o.svg);
  for (const OutputFile* f : {png, emf, svg}) {
    if (o.info && f != nullptr && f->IsStandardOutput()) {
      throw UsageError(("--info and " + f->Option() + " - both write to standard output").toStdString());
    }
  }

  velmora::Velmora v;
  v.mode = o.mode;
  v.ColorType = o.ColorType;
  v.penMode = velmora::ColorTripleFor(o.ColorType).penMode;
  v.DrawVelmora(o.positions, o.width, o.height);

  WriteOutput(outputs, png, [&] { return EncodePng(v.wbm); });
  WriteOutput(outputs, emf, [&] {
    const std::vector<std::uint8_t> bytes = velmora::WriteEmf(*v.Mfile, velmora::kDevice96Dpi);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
  });
  WriteOutput(outputs, svg, [&] { return QByteArray::fromStdString(velmora::WriteSvg(*v.Mfile)); });
  outputs.Commit();

  if (o.info) {
    long ellipses = 0;
    for (const auto& r : v.Mfile->Records()) ellipses += r.kind == velmora::RecordKind::Ellipse;
    char text[256];
    const int n = std::snprintf(text, sizeof text, "theta: %.21Lg\nred: %.21Lg\ndd: %d\nrr: %d\nrr2: %d\ndiscs: %ld\n",
                                static_cast<long double>(v.theta), static_cast<long double>(v.red),
                                v.dd, v.rr, v.rr2, ellipses / 2);
    velmora::WriteStandardOutput(QByteArrayView(text, std::min<qsizetype>(n, sizeof text - 1)));
  }
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  velmora::PrepareOutputSignals();
  qInstallMessageHandler(QuietQtMessages);
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("velmora-render");
  QCoreApplication::setApplicationVersion("1.2.0.0");
  try {
    // From argv, not QCoreApplication::arguments(): file names keep their
    // bytes.
    return Run(velmora::ArgumentsFromArgv(argc, argv));
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "velmora-render: %s\n", std::strerror(ENOMEM));
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmora-render: %s\n", OneLine(e.what()).c_str());
    return 2;
  }
}
