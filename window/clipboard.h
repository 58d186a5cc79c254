// Handing the picture to other programs through the system clipboard.
#pragma once

#include "bitmap.h"
#include "emf.h"
#include "metafile.h"

#include <QClipboard>
#include <QGuiApplication>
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
// written for the reference device, and the SVG that shows the same colours
// without raster operations.
inline constexpr const char* kMimeXEmf = "image/x-emf";
inline constexpr const char* kMimeEmf = "image/emf";
inline constexpr const char* kMimeSvg = "image/svg+xml";
inline constexpr const char* kMimeSvgWindowsName = "image/svg+xml;windows_formatname=\"image/svg+xml\"";

std::unique_ptr<QMimeData> MetafileMimeData(const velmora::TMetafile& picture,
                                            const velmora::ReferenceDevice& device);

// A copy of the bitmap as an image; the clipboard offers it as PNG and the
// other image types.
std::unique_ptr<QMimeData> BitmapMimeData(const velmora::TBitmap& bitmap);

// The screen the picture is recorded for: its size in pixels and in
// millimetres, or 96 pixels per inch when there is no screen or it reports
// no physical size.
velmora::ReferenceDevice ScreenReferenceDevice(const QScreen* screen);
