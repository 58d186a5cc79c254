#include "clipboard.h"

#include "svg.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QScreen>

#include <cmath>
#include <cstdint>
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

std::unique_ptr<QMimeData> MetafileMimeData(const velmora::TMetafile& picture,
                                            const velmora::ReferenceDevice& device) {
  const std::vector<std::uint8_t> emf = velmora::WriteEmf(picture, device);
  const std::string svg = velmora::WriteSvg(picture);
  const QByteArray emfBytes(reinterpret_cast<const char*>(emf.data()),
                            static_cast<qsizetype>(emf.size()));
  const QByteArray svgBytes(svg.data(), static_cast<qsizetype>(svg.size()));
  auto data = std::make_unique<QMimeData>();
  data->setData(QString::fromLatin1(kMimeXEmf), emfBytes);
  data->setData(QString::fromLatin1(kMimeEmf), emfBytes);
  data->setData(QString::fromLatin1(kMimeSvg), svgBytes);
  data->setData(QString::fromLatin1(kMimeSvgWindowsName), svgBytes);
  return data;
}

std::unique_ptr<QMimeData> BitmapMimeData(const velmora::TBitmap& bitmap) {
  const QImage view(reinterpret_cast<const uchar*>(bitmap.Bits()), bitmap.Width(),
                    bitmap.Height(), bitmap.Width() * 4, QImage::Format_RGB32);
  auto data = std::make_unique<QMimeData>();
  // copy(): the clipboard must not share the pixels the next redraw rewrites.
  data->setImageData(view.copy());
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
