#include "clipboard.h"

#include "export/png_writer.h"
#include "export/svg.h"
#include "raster/play.h"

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
#include <string>
#include <vector>

namespace {

class ApplicationClipboard final : public Clipboard {
 public:
  explicit ApplicationClipboard(ClipboardSource source) : source_(std::move(source)) {}

  void Assign(std::unique_ptr<QMimeData> data) override {
    QClipboard* clipboard = source_();
    if (clipboard == nullptr) {
      throw ClipboardError(QStringLiteral("(%1 にはクリップボードがありません)")
                               .arg(QGuiApplication::platformName()));
    }
    // The clipboard takes the data over, and drops it again when the
    // platform refuses it; compare addresses only, never look inside.
    const auto placed = reinterpret_cast<std::uintptr_t>(data.get());
    clipboard->setMimeData(data.release());
    if (reinterpret_cast<std::uintptr_t>(clipboard->mimeData()) != placed) {
      throw ClipboardError(QStringLiteral("(所有権を得られません)"));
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
  return std::runtime_error(QStringLiteral("クリップボード %1 を開けません").arg(reason).toStdString());
}

namespace {

// The colours of the bitmap in the order they first appear, as long as a
// palette holds them; none when there are more. The last colour found is
// kept at hand, since neighbours mostly share one.
std::vector<velmora::Pixel> PaletteOf(const velmora::TBitmap& bitmap) {
  std::vector<velmora::Pixel> palette;
  std::size_t last = 0;
  for (int y = 0; y < bitmap.Height(); ++y) {
    const velmora::Pixel* row = bitmap.ScanLine(y);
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

// The bitmap as PNG: indexed when it has few colours, at `dotsPerMetre`.
QByteArray BitmapPng(const velmora::TBitmap& bitmap, int dotsPerMetre, int level) {
  const velmora::PngFormat format{bitmap.Width(), bitmap.Height(), PaletteOf(bitmap), dotsPerMetre, level};
  const std::vector<std::uint8_t> bytes = velmora::EncodePng(format, bitmap.Bits(), bitmap.Stride());
  return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

QByteArray PicturePng(const velmora::TMetafile& picture, int side, const velmora::ReferenceDevice& device) {
  velmora::TBitmap bitmap;
  bitmap.SetSizeUninitialised(side, side);
  velmora::Play(picture, bitmap, {0, 0, side, side});
  // The picture's Num logical units span the EMF's frame, Num * mm / px of
  // the device; the image spans them with `side` pixels.
  const double frameMetres = double(picture.Width()) * device.widthMm / device.widthPx / 1000.0;
  // zlib's level 2: for the densest picture a tenth larger than the default
  // level 6 and a fraction of its time.
  return BitmapPng(bitmap, qRound(side / frameMetres), 2);
}

std::unique_ptr<QMimeData> MetafileMimeData(const velmora::TMetafile& picture,
                                            const velmora::ReferenceDevice& device) {
  const std::vector<std::uint8_t> emf = velmora::WriteEmf(picture, device);
  const std::string clipId =
      QStringLiteral("velmora-%1").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0')).toStdString();
  const std::string svg = velmora::WriteSvg(picture, clipId);
  const QByteArray png = PicturePng(picture, kPictureImageSide, device);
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
  data->setData(QString::fromLatin1(kMimePng), BitmapPng(bitmap, dotsPerMetre, 6));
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
