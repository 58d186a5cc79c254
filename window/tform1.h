// The main window: the picture on the left, the control column on the right.
// Every control change, resize and paint comes down to DrawVelmora.
#pragma once

#include "clipboard.h"
#include "render/redraw.h"
#include "screenmetrics.h"
#include "ui_tform1.h"

#include <QString>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>

class DelayedHints;

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  // The design figures are pixels at this many pixels per inch.
  static constexpr int kDesignDpi = 120;
  static constexpr const char* kCaption = "Velmora \rSimulator";
  static constexpr const char* kTitleBlock = "Velmora\r Simulator";  // Label5

  explicit TForm1(ScreenMetricsSource screen = PrimaryScreenMetrics,
                  std::unique_ptr<Clipboard> clipboard = SystemClipboard());
  ~TForm1() override;

  Ui::TForm1 ui;
  velmora::Velmora core;  // the drawing parameters of the last redraw, Mfile and wbm
  // The lattice kind and the drawing method the buttons chose: the mode and
  // the ColorType of a row of the core's tables, and the method's raster
  // operation, which always follows ColorType.
  int mode = 0;
  int ColorType = 0;
  velmora::TPenMode penMode = velmora::pmCopy;

  // What the controls are set to now; throws std::invalid_argument when
  // mode or ColorType is no row of the tables.
  velmora::Settings CurrentSettings() const;

  // The caption as designed; the title bar shows it without the carriage
  // return, which title bars do not break lines at.
  const QString& Caption() const { return caption_; }

  void FormCreate(QObject* Sender);
  void FormShow(QObject* Sender);
  void FormResize(QObject* Sender);
  void ImgPaint(QObject* Sender);
  void ScrollBar1Change(QObject* Sender);
  void ScrollBar2Change(QObject* Sender);
  void ScrollBar3Change(QObject* Sender);
  void sbMode6Click(QObject* Sender);
  void sbColor2Click(QObject* Sender);
  void sbMetaCopyClick(QObject* Sender);
  void sbBitCopyClick(QObject* Sender);

  // The redraw: reads the three scroll bars, renders into wbm at the paint
  // box's size in device pixels, and puts wbm on the paint box.
  void DrawVelmora();

  // True from the show until the window has its frame and place.
  bool FramePending() const { return settle_.isActive(); }

  // Redraws run since the window was created.
  long RedrawCount() const { return redrawCount_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ScaleDesign(int dpi);
  // The client area for a frame of these extents, in device pixels: the
  // outer window the work area's height but at most 800 logical pixels, at
  // the top of the screen and centred.
  struct Placement {
    QRect client;   // in logical pixels, as Qt sets it
    QPoint device;  // the client area's corner in device pixels, where X11 takes it
  };
  Placement PlacementFor(const QMargins& frame) const;
  // The client area's corner, in device pixels, for a client area of this
  // size in device pixels.
  QPoint DevicePlace(QSize client, const QMargins& frame) const;
  void Place(const Placement& placed);
  // Once the window is on the screen: its size and place for the frame it
  // has got, where the window manager told it late or placed it elsewhere.
  void SettleFrame();
  void ApplyAlignment();
  void AlignColumn();
  QSize ViewPixels() const;
  // Everything a redraw reads; two equal inputs give the same redraw.
  struct RedrawInput {
    QSize pixels;
    velmora::ScrollPositions positions;
    int mode, ColorType;
    bool operator==(const RedrawInput&) const = default;
  };
  RedrawInput CurrentInput() const;
  void ShowBitmap(QPainter& canvas) const;

  ScreenMetricsSource screen_;
  std::unique_ptr<Clipboard> clipboard_;
  DelayedHints* hints_ = nullptr;
  static constexpr int kSettleTicks = 100;
  QTimer settle_;
  int settleTicks_ = 0;
  // The frame once the mapped window has found it, and the client area's
  // device geometry at the last look, while the window manager sizes it.
  std::optional<QMargins> settledFrame_;
  std::optional<QRect> lastDevice_;
  QSize askedDevice_;  // the client area's size asked for, in device pixels
  QString caption_;
  long redrawCount_ = 0;
  // Set by a redraw outside a paint: the paint it asks for only has to show
  // wbm, not render it again.
  bool blitPending_ = false;
  qreal bitmapDpr_ = 1.0;  // device pixels per widget pixel that wbm was made for
  velmora::TBitmap copied_;  // HiResCopy's picture, kept for the next copy
  // The input of the last redraw if it failed, such as a paint box larger
  // than a bitmap can be.
  std::optional<RedrawInput> failed_;
};
