#include "clipboard.h"

#include "messages.h"

#include "export/svg.h"
#include "raster/play.h"

#include <QBuffer>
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

QImage PictureImage(const velmora::TMetafile& picture, int side, const velmora::ReferenceDevice& device) {
  velmora::TBitmap bitmap;
  bitmap.SetSizeUninitialised(side, side);
  velmora::Play(picture, bitmap, {0, 0, side, side});

  // The colours in the order they first appear, as long as a palette holds
  // them; the last colour found is kept at hand, since neighbours mostly
  // share one.
  QList<QRgb> palette;
  std::size_t last = 0;
  for (int y = 0; y < side && palette.size() <= 256; ++y) {
    const velmora::Pixel* row = bitmap.ScanLine(y);
    for (int x = 0; x < side; ++x) {
      if (!palette.isEmpty() && row[x] == palette[last]) continue;
      const qsizetype at = palette.indexOf(row[x]);
      if (at >= 0) {
        last = static_cast<std::size_t>(at);
        continue;
      }
      if (palette.size() == 256) {
        palette.append(row[x]);  // one too many: no palette
        break;
      }
      last = static_cast<std::size_t>(palette.size());
      palette.append(row[x]);
    }
  }

  QImage image;
  if (palette.size() > 256) {
    image = QImage(reinterpret_cast<const uchar*>(bitmap.Bits()), side, side, bitmap.BytesPerLine(), QImage::Format_RGB32).copy();
  } else {
    const bool twoColours = palette.size() <= 2;
    image = QImage(side, side, twoColours ? QImage::Format_Mono : QImage::Format_Indexed8);
    image.setColorTable(palette);
    for (int y = 0; y < side; ++y) {
      const velmora::Pixel* row = bitmap.ScanLine(y);
      uchar* out = image.scanLine(y);
      if (twoColours) {
        // One bit a pixel, the first pixel in the highest bit.
        std::fill(out, out + image.bytesPerLine(), uchar{0});
        for (int x = 0; x < side; ++x) {
          if (row[x] != palette[0]) out[x >> 3] |= static_cast<uchar>(0x80 >> (x & 7));
        }
      } else {
        for (int x = 0; x < side; ++x) out[x] = static_cast<uchar>(palette.indexOf(row[x]));
      }
    }
  }
  // The picture's Num logical units span the EMF's frame, Num * mm / px of
  // the device; the image spans them with `side` pixels.
  const double frameMetres = double(picture.Width()) * device.widthMm / device.widthPx / 1000.0;
  const int dotsPerMetre = qRound(side / frameMetres);
  image.setDotsPerMeterX(dotsPerMetre);
  image.setDotsPerMeterY(dotsPerMetre);
  return image;
}

std::unique_ptr<QMimeData> MetafileMimeData(const velmora::TMetafile& picture,
                                            const velmora::ReferenceDevice& device) {
  const std::vector<std::uint8_t> emf = velmora::WriteEmf(picture, device);
  const std::string clipId =
      QStringLiteral("velmora-%1").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0')).toStdString();
  const std::string svg = velmora::WriteSvg(picture, clipId);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  // Quality 70 is zlib's level 2: for the densest picture a tenth larger
  // than the default level 6 and a fifth of its time.
  if (!PictureImage(picture, kPictureImageSide, device).save(&buffer, "PNG", 70)) throw std::bad_alloc();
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
