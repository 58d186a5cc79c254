// Handing the picture to other programs through the system clipboard.
#pragma once

#include "export/emf.h"
#include "picture/metafile.h"
#include "raster/bitmap.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

class QScreen;

// The clipboard the copy commands place their pictures on.
class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // Replaces whatever the clipboard holds with data. Throws the error of
  // ClipboardError when the clipboard cannot be taken; nothing is placed then.
  virtual void Assign(std::unique_ptr<QMimeData> data) = 0;
};

// The application's clipboard as the source gives it, by default
// QGuiApplication::clipboard(); a source that gives none stands for a
// platform without a clipboard.
using ClipboardSource = std::function<QClipboard*()>;
std::unique_ptr<Clipboard> SystemClipboard(ClipboardSource source = QGuiApplication::clipboard);

// "クリップボード %s を開けません" with %s replaced by the reason.
std::runtime_error ClipboardError(const QString& reason);

// The vector picture under the names receiving programs look for: the EMF as
// written for the reference device, the SVG that shows the same colours
// without raster operations, and last, for programs that take only images,
// the picture as a PNG of kPictureImageSide pixels square. The EMF is not
// offered under LibreOffice's own EMF name: LibreOffice would take it from
// there and ignore its raster operation.
inline constexpr const char* kMimeXEmf = "image/x-emf";
inline constexpr const char* kMimeEmf = "image/emf";
inline constexpr const char* kMimeSvg = "image/svg+xml";
inline constexpr const char* kMimeSvgWindowsName = "image/svg+xml;windows_formatname=\"image/svg+xml\"";
inline constexpr const char* kMimePng = "image/png";

// Half a logical unit per pixel: far finer than any screen shows the
// picture, and quick enough to make at every copy.
inline constexpr int kPictureImageSide = 2000;

// The picture played onto a side x side bitmap, as velmora::Play onto a
// white bitmap of that size would; the bitmap is the player's, kept (with
// its memory) until the next call.
using PicturePlayer = std::function<const velmora::TBitmap&(int side)>;

// The SVG's clip path gets an id of its own at every copy, so that two
// pastes into one document cannot take each other's clip. The PNG's pixels
// are played by `play`, by velmora::Play when it is empty.
std::unique_ptr<QMimeData> MetafileMimeData(const velmora::TMetafile& picture, const velmora::ReferenceDevice& device,
                                            const PicturePlayer& play = {});

// The picture played onto a square bitmap, as PNG, indexed when it has few
// colours (two in exclusive-or). Its resolution makes it as large as the
// EMF's frame on `device`, the frame of a picture `pictureWidth` logical
// units wide.
QByteArray PicturePng(const velmora::TBitmap& played, int pictureWidth, const velmora::ReferenceDevice& device);

// A copy of the bitmap as an image and as PNG; the clipboard offers it as
// PNG and the other image types. The bitmap's pixels are device pixels; `dotsPerInch`
// is their density on the screen (the logical resolution times the device
// pixel ratio), so that the image pastes at the size it has on the screen.
std::unique_ptr<QMimeData> BitmapMimeData(const velmora::TBitmap& bitmap, double dotsPerInch);

// The screen the picture is recorded for: its size in pixels and in
// millimetres, or 96 pixels per inch when there is no screen or it reports
// no physical size.
velmora::ReferenceDevice ScreenReferenceDevice(const QScreen* screen);
