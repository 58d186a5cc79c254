// velmora-render: the picture of the window, rendered from the command line.
#include "emf.h"
#include "redraw.h"
#include "render_options.h"
#include "svg.h"

#include <QCoreApplication>
#include <QImage>
#include <QSaveFile>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

using velmora::UsageError;

// Every output is written to a temporary file beside its target and renamed
// only after all of them were written, so a failure leaves no partial file.
class Outputs {
 public:
  QSaveFile& Open(const QString& path) {
    files_.push_back(std::make_unique<QSaveFile>(path));
    QSaveFile& f = *files_.back();
    if (!f.open(QIODevice::WriteOnly)) {
      throw UsageError(("cannot write '" + path + "': " + f.errorString()).toStdString());
    }
    return f;
  }
  void Write(QSaveFile& f, const QByteArray& bytes) {
    if (f.write(bytes) != bytes.size()) {
      throw UsageError(("cannot write '" + f.fileName() + "': " + f.errorString()).toStdString());
    }
  }
  void CommitAll() {
    for (auto& f : files_) {
      if (!f->commit()) {
        throw UsageError(("cannot write '" + f->fileName() + "': " + f->errorString()).toStdString());
      }
    }
  }

 private:
  std::vector<std::unique_ptr<QSaveFile>> files_;
};

int Run(const QStringList& arguments) {
  const velmora::RenderOptions o = velmora::ParseRenderOptions(arguments);
  if (o.help) {
    std::fputs(qPrintable(velmora::RenderUsage()), stdout);
    return 0;
  }
  velmora::Velmora v;
  v.mode = o.mode;
  v.ColorType = o.ColorType;
  v.penMode = velmora::ColorTripleFor(o.ColorType).penMode;
  v.DrawVelmora(o.positions, o.width, o.height);

  Outputs outputs;
  if (!o.png.isEmpty()) {
    const QImage image(reinterpret_cast<const uchar*>(v.wbm.Bits()), v.wbm.Width(),
                       v.wbm.Height(), v.wbm.Width() * 4, QImage::Format_RGB32);
    QSaveFile& f = outputs.Open(o.png);
    if (!image.save(&f, "PNG")) {
      throw UsageError(("cannot write '" + o.png + "': the PNG encoder failed").toStdString());
    }
  }
  if (!o.emf.isEmpty()) {
    const std::vector<std::uint8_t> bytes = velmora::WriteEmf(*v.Mfile, velmora::kDevice96Dpi);
    outputs.Write(outputs.Open(o.emf),
                  QByteArray(reinterpret_cast<const char*>(bytes.data()),
                             static_cast<qsizetype>(bytes.size())));
  }
  if (!o.svg.isEmpty()) {
    outputs.Write(outputs.Open(o.svg), QByteArray::fromStdString(velmora::WriteSvg(*v.Mfile)));
  }
  outputs.CommitAll();

  if (o.info) {
    long ellipses = 0;
    for (const auto& r : v.Mfile->Records()) ellipses += r.kind == velmora::RecordKind::Ellipse;
    std::printf("theta: %.21Lg\nred: %.21Lg\ndd: %d\nrr: %d\nrr2: %d\ndiscs: %ld\n", v.theta,
                v.red, v.dd, v.rr, v.rr2, ellipses / 2);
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
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmora-render: %s\n", e.what());
    return 2;
  }
}
