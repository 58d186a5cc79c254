#include "clipboard.h"

#include "messages.h"

#include "export/png_writer.h"
#include "export/svg.h"
#include "raster/play.h"
#include "threads/worker.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QRandomGenerator>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace {

class ApplicationClipboard final : public Clipboard {
 public:
  explicit ApplicationClipboard(ClipboardSource source) : source_(std::move(source)) {}

  void Assign(std::unique_ptr<QMimeData> data) override {
    QClipboard* clipboard = source_();
    if (clipboard == nullptr) {
      throw ClipboardError(QString::fromStdString(
          messages::Text(messages::Id::kClipboardNone, {QGuiApplication::platformName().toStdString()})));
    }
    // The clipboard takes the data over, and drops it again when the
    // platform refuses it; compare addresses only, never look inside.
    const auto placed = reinterpret_cast<std::uintptr_t>(data.get());
    clipboard->setMimeData(data.release());
    if (reinterpret_cast<std::uintptr_t>(clipboard->mimeData()) != placed) {
      throw ClipboardError(QString::fromStdString(messages::Text(messages::Id::kClipboardOwnership)));
    }
  }

 private:
  ClipboardSource source_;
};

}  // namespace

std::unique_ptr<Clipboard> SystemClipboard(ClipboardSource source) {
  return std::make_unique<ApplicationClipboard>(std::move(source));
}

std::runtime_error ClipboardError(const QString& reason) {
  return std::runtime_error(messages::Text(messages::Id::kClipboard, {reason.toStdString()}));
}

namespace {

// The colours of the bitmap in the order they first appear, as long as a
// palette holds them; none when there are more. A row whose pixels all
// take the first four colours found so far is passed over in one
// branch-free pass; neighbours mostly share a colour, so the rest is
// looked up from the last colour found.
std::vector<velmora::Pixel> PaletteOf(const velmora::TBitmap& bitmap) {
  std::vector<velmora::Pixel> palette;
  std::size_t last = 0;
  for (int y = 0; y < bitmap.Height(); ++y) {
    const velmora::Pixel* row = bitmap.ScanLine(y);
    if (!palette.empty()) {
      velmora::Pixel c[4];
      for (std::size_t i = 0; i < 4; ++i) c[i] = palette[std::min(i, palette.size() - 1)];
      unsigned missing = 0;
      for (int x = 0; x < bitmap.Width(); ++x) {
        const velmora::Pixel p = row[x];
        missing |= static_cast<unsigned>(p != c[0]) & static_cast<unsigned>(p != c[1]) &
                   static_cast<unsigned>(p != c[2]) & static_cast<unsigned>(p != c[3]);
      }
      if (missing == 0) continue;
    }
    for (int x = 0; x < bitmap.Width(); ++x) {
      if (!palette.empty() && row[x] == palette[last]) continue;
      const auto at = std::find(palette.begin(), palette.end(), row[x]);
      if (at != palette.end()) {
        last = static_cast<std::size_t>(at - palette.begin());
        continue;
      }
      if (palette.size() == 256) return {};
      last = palette.size();
      palette.push_back(row[x]);
    }
  }
  return palette;
}

// The first two colours of the bitmap in the order they appear; one when it
// has no other.
std::vector<velmora::Pixel> FirstTwoColours(const velmora::TBitmap& bitmap) {
  const velmora::Pixel first = bitmap.ScanLine(0)[0];
  for (int y = 0; y < bitmap.Height(); ++y) {
    const velmora::Pixel* row = bitmap.ScanLine(y);
    const velmora::Pixel* other =
        std::find_if(row, row + bitmap.Width(), [first](velmora::Pixel p) { return p != first; });
    if (other != row + bitmap.Width()) return {first, *other};
  }
  return {first};
}

// The bitmap as PNG: indexed when it has few colours, at `dotsPerMetre`.
QByteArray BitmapPng(const velmora::TBitmap& bitmap, int dotsPerMetre, int level, int threads = 0,
                     bool runsOnly = false) {
  std::vector<std::uint8_t> bytes;
  // Exclusive-or pictures hold two colours: tried first, the writer checks
  // every pixel as it packs it, which spares a pass over all of them for
  // the palette. The palette is then the one PaletteOf finds.
  if (bitmap.Width() > 0 && bitmap.Height() > 0) {
    const velmora::PngFormat twoColours{bitmap.Width(), bitmap.Height(), FirstTwoColours(bitmap), dotsPerMetre,
                                        level, runsOnly};
    try {
      bytes = velmora::EncodePng(twoColours, bitmap.Bits(), bitmap.Stride(), threads);
    } catch (const std::invalid_argument&) {
      bytes.clear();  // more colours, or a bitmap the writer refuses: asked again below
    }
  }
  if (bytes.empty()) {
    const velmora::PngFormat format{bitmap.Width(), bitmap.Height(), PaletteOf(bitmap), dotsPerMetre, level,
                                    runsOnly};
    bytes = velmora::EncodePng(format, bitmap.Bits(), bitmap.Stride(), threads);
  }
  return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

QByteArray PicturePng(const velmora::TBitmap& played, int pictureWidth, const velmora::ReferenceDevice& device) {
  // The picture's Num logical units span the EMF's frame, Num * mm / px of
  // the device; the image spans them with its pixels.
  const double frameMetres = double(pictureWidth) * device.widthMm / device.widthPx / 1000.0;
  // Runs alone, at zlib's level 2: the densest picture's PNG in some 5 ms
  // rather than 12 ms at level 2's full search, for a file 7 % larger, so
  // that it is done well before the SVG that is written beside it.
  return BitmapPng(played, qRound(played.Width() / frameMetres), 2, 1, true);
}

std::unique_ptr<QMimeData> MetafileMimeData(const velmora::TMetafile& picture, const velmora::ReferenceDevice& device,
                                            const PicturePlayer& play) {
  velmora::TBitmap plain;
  if (!play) {
    plain.SetSize(kPictureImageSide, kPictureImageSide);
    velmora::Play(picture, plain, plain.BoundsRect());
  }
  const velmora::TBitmap& played = play ? play(kPictureImageSide) : plain;
  // The PNG is compressed on a second thread while this one writes the EMF
  // and the SVG: the three take about as long as the vector forms alone.
  QByteArray png;
  const auto encode = [&] { png = PicturePng(played, picture.Width(), device); };
  std::unique_ptr<velmora::Worker> worker;
  try {
    worker = std::make_unique<velmora::Worker>();
    worker->Start(encode);
  } catch (const std::system_error&) {
    worker.reset();  // no thread to be had: one after the other
  }
  std::vector<std::uint8_t> emf;
  std::string svg;
  try {
    emf = velmora::WriteEmf(picture, device);
    const std::string clipId =
        QStringLiteral("velmora-%1").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0')).toStdString();
    svg = velmora::WriteSvg(picture, clipId);
  } catch (...) {
    if (worker) worker->Wait();  // it must not outlive what it reads
    throw;
  }
  if (worker) {
    worker->Wait();
  } else {
    encode();
  }
  const QByteArray emfBytes(reinterpret_cast<const char*>(emf.data()),
                            static_cast<qsizetype>(emf.size()));
  const QByteArray svgBytes(svg.data(), static_cast<qsizetype>(svg.size()));
  auto data = std::make_unique<QMimeData>();
  data->setData(QString::fromLatin1(kMimeXEmf), emfBytes);
  data->setData(QString::fromLatin1(kMimeEmf), emfBytes);
  data->setData(QString::fromLatin1(kMimeSvg), svgBytes);
  data->setData(QString::fromLatin1(kMimeSvgWindowsName), svgBytes);
  data->setData(QString::fromLatin1(kMimePng), png);
  return data;
}

std::unique_ptr<QMimeData> BitmapMimeData(const velmora::TBitmap& bitmap, double dotsPerInch) {
  QImage view(reinterpret_cast<const uchar*>(bitmap.Bits()), bitmap.Width(),
              bitmap.Height(), bitmap.BytesPerLine(), QImage::Format_RGB32);
  // copy(): the clipboard must not share the pixels the next redraw rewrites.
  QImage image = view.copy();
  const int dotsPerMetre = qRound(dotsPerInch / 0.0254);
  image.setDotsPerMeterX(dotsPerMetre);
  image.setDotsPerMeterY(dotsPerMetre);
  auto data = std::make_unique<QMimeData>();
  // The PNG, the form most programs take, from the project's own writer;
  // Qt makes the other image types from the image when asked for them.
  // A PNG holds at least one pixel; an empty paint box copies an empty image.
  if (bitmap.Width() > 0 && bitmap.Height() > 0) {
    data->setData(QString::fromLatin1(kMimePng), BitmapPng(bitmap, dotsPerMetre, velmora::PngFormat{}.level));
  }
  data->setImageData(image);
  return data;
}

velmora::ReferenceDevice ScreenReferenceDevice(const QScreen* screen) {
  if (screen == nullptr) return velmora::kDevice96Dpi;
  const QSize pixels = screen->size();
  const QSizeF mm = screen->physicalSize();
  const velmora::ReferenceDevice device{pixels.width(), pixels.height(),
                                        static_cast<int>(std::lround(mm.width())),
                                        static_cast<int>(std::lround(mm.height()))};
  if (device.widthPx <= 0 || device.heightPx <= 0 || device.widthMm <= 0 || device.heightMm <= 0) {
    return velmora::kDevice96Dpi;
  }
  return device;
}
