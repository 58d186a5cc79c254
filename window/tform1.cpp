#include "tform1.h"

#include "application.h"
#include "frameextents.h"
#include "glyphs.h"
#include "hints.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QtMath>
#include <QKeyEvent>
#include <QLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QShowEvent>
#include <QStyle>

#include <algorithm>
#include <cstdlib>

namespace {

// The properties by which the form's pattern and method buttons name their
// rows: a lattice kind's mode, a drawing method's ColorType.
constexpr char kModeProperty[] = "mode";
constexpr char kColorTypeProperty[] = "ColorType";

// number * numerator / denominator, rounded to nearest with halves away from
// zero, so that a design figure scales the same way up and down.
int MulDiv(int number, int numerator, int denominator) {
  const long long product = static_cast<long long>(number) * numerator;
  const long long magnitude = (2 * std::llabs(product) + denominator) / (2LL * denominator);
  return static_cast<int>(product < 0 ? -magnitude : magnitude);
}

// The fonts the form names, and what this system has in their place.
void RegisterFontSubstitutes() {
  static const bool done = [] {
    const QStringList gothic{QStringLiteral("MS PGothic"), QStringLiteral("IPAPGothic"),
                             QStringLiteral("IPAGothic"), QStringLiteral("Droid Sans Fallback")};
    QFont::insertSubstitutions(QStringLiteral("ＭＳ Ｐゴシック"), gothic);
    QFont::insertSubstitutions(QStringLiteral("ＭＳ ＰＲゴシック"), gothic);
    QFont::insertSubstitutions(QStringLiteral("Times New Roman"),
                               {QStringLiteral("Liberation Serif"), QStringLiteral("Tinos")});
    QFont::insertSubstitutions(QStringLiteral("Arial"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo")});
    return true;
  }();
  (void)done;
}

// The layout's bottom margin of the scroll bars inside their panel.
constexpr int kScrollBarBottomGap = 4;
constexpr int kMaxWindowHeight = 800;
constexpr int kExtraClientWidth = 100;
constexpr int kHintShowMs = 500;
constexpr int kHintHideMs = 2500;
// How often and how long the window looks for its frame once shown.
constexpr int kSettleIntervalMs = 20;

}  // namespace

TForm1::TForm1(ScreenMetricsSource screen, std::unique_ptr<Clipboard> clipboard)
    : screen_(std::move(screen)), clipboard_(std::move(clipboard)) {
  RegisterFontSubstitutes();
  ui.setupUi(this);
  // The two texts with a carriage return are set here: a form file cannot
  // carry one through to the generated code.
  caption_ = QString::fromLatin1(kCaption);
  setWindowTitle(QString(caption_).remove(QLatin1Char('\r')));
  // A label breaks its lines at a carriage return.
  ui.Label5->setText(QString::fromLatin1(kTitleBlock).replace(QLatin1Char('\r'), QLatin1Char('\n')));
  // Like the toolkit's forms, the window may be made smaller than its
  // controls; a bar that no longer fits simply gets no height.
  layout()->setSizeConstraint(QLayout::SetNoConstraint);
  // Drawn at the screen's pixel density, so they stay sharp at any scale.
  ui.sbmode4->setIcon(GlyphIcon(Glyph::kSquareLattice));
  ui.sbMode6->setIcon(GlyphIcon(Glyph::kHexagonalLattice));
  ui.sbColor2->setIcon(GlyphIcon(Glyph::kColorMerge));
  ui.sbXor->setIcon(GlyphIcon(Glyph::kExclusiveOr));
  ui.Image1->setPixmap(GlyphPixmap(Glyph::kTitlePicture, devicePixelRatioF()));
  ScaleDesign(screen_().logicalDpi);

  settle_.setInterval(kSettleIntervalMs);
  connect(&settle_, &QTimer::timeout, this, [this] { Guarded([this] { SettleFrame(); }); });

  hints_ = new DelayedHints({ui.sbMetaCopy, ui.sbBitCopy}, kHintShowMs, kHintHideMs, this);

  // Each handler runs guarded: what it throws is reported where it is
  // caught, never passed on through Qt.
  connect(ui.Img, &PaintBox::paint, this, [this] { Guarded([this] { ImgPaint(ui.Img); }, true); });
  connect(ui.ScrollBar1, &QScrollBar::valueChanged, this,
          [this] { Guarded([this] { ScrollBar1Change(ui.ScrollBar1); }); });
  connect(ui.ScrollBar2, &QScrollBar::valueChanged, this,
          [this] { Guarded([this] { ScrollBar2Change(ui.ScrollBar2); }); });
  connect(ui.ScrollBar3, &QScrollBar::valueChanged, this,
          [this] { Guarded([this] { ScrollBar3Change(ui.ScrollBar3); }); });
  // Every pattern and method button of the form, each carrying its row's
  // mode or ColorType. clicked, not toggled: clicking the button that is
  // already down runs the handler again.
  for (QToolButton* button : findChildren<QToolButton*>()) {
    if (button->property(kModeProperty).isValid()) {
      connect(button, &QToolButton::clicked, this,
              [this, button] { Guarded([this, button] { sbMode6Click(button); }); });
    } else if (button->property(kColorTypeProperty).isValid()) {
      connect(button, &QToolButton::clicked, this,
              [this, button] { Guarded([this, button] { sbColor2Click(button); }); });
    }
  }
  connect(ui.sbMetaCopy, &QToolButton::clicked, this,
          [this] { Guarded([this] { sbMetaCopyClick(ui.sbMetaCopy); }); });
  connect(ui.sbBitCopy, &QToolButton::clicked, this,
          [this] { Guarded([this] { sbBitCopyClick(ui.sbBitCopy); }); });

  for (QScrollBar* bar : {ui.ScrollBar1, ui.ScrollBar2, ui.ScrollBar3}) {
    bar->installEventFilter(this);
    // The Fusion style paints every pixel of a scroll bar, so the panel
    // behind it need not be painted first on every step of a drag. Other
    // styles may leave pixels to the panel and keep it. Polishing clears
    // the attribute, so it is set once the bar is polished.
    bar->ensurePolished();
    if (bar->style()->name() == QLatin1String("fusion")) bar->setAttribute(Qt::WA_OpaquePaintEvent);
  }
  ui.Panel2->installEventFilter(this);

  FormCreate(this);
}

TForm1::~TForm1() = default;

// Scales every design figure by dpi / 120, the one factor by which the
// fonts grow too: positions and sizes inside the control column, the column's
// width, the two bottom panels' heights, the design client size and every
// font the form sets. Bevels and borders stay as they are.
void TForm1::ScaleDesign(int dpi) {
  const auto scale = [dpi](int v) { return MulDiv(v, dpi, kDesignDpi); };

  QList<QWidget*> widgets{this};
  widgets += findChildren<QWidget*>();
  for (QWidget* widget : widgets) {
    if (!widget->testAttribute(Qt::WA_SetFont)) continue;
    QFont font = widget->font();
    // The form gives sizes in points at 120 dpi: 9 pt is a text height of
    // 15 pixels, 10 pt one of 17.
    const int designPixels = qRound(font.pointSizeF() * kDesignDpi / 72.0);
    font.setPixelSize(scale(designPixels));
    widget->setFont(font);
  }

  for (QWidget* container :
       {static_cast<QWidget*>(ui.Panel5), static_cast<QWidget*>(ui.Panel4),
        static_cast<QWidget*>(ui.Panel6), static_cast<QWidget*>(ui.GroupBox1),
        static_cast<QWidget*>(ui.GroupBox2)}) {
    for (QWidget* child : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      const QRect r = child->geometry();
      child->setGeometry(scale(r.x()), scale(r.y()), scale(r.width()), scale(r.height()));
    }
  }
  ui.Panel2->setFixedWidth(scale(ui.Panel2->minimumWidth()));
  ui.Panel4->setFixedHeight(scale(ui.Panel4->minimumHeight()));
  ui.Panel6->setFixedHeight(scale(ui.Panel6->minimumHeight()));
  resize(scale(width()), scale(height()));

  // Sized to their content: the title to its text, the picture to itself.
  ui.Label5->adjustSize();
  ui.Image1->resize(ui.Image1->pixmap().deviceIndependentSize().toSize());
}

void TForm1::FormCreate(QObject*) {
  mode = velmora::kStartKind->mode;
  ColorType = velmora::kStartMethod->ColorType;
  penMode = velmora::kStartMethod->penMode;
  // The buttons of the start rows are down, whatever the form says.
  for (QToolButton* button : findChildren<QToolButton*>()) {
    if (const QVariant code = button->property(kModeProperty); code.isValid()) {
      button->setChecked(code.toInt() == mode);
    }
    if (const QVariant code = button->property(kColorTypeProperty); code.isValid()) {
      button->setChecked(code.toInt() == ColorType);
    }
  }
  ui.sbMetaCopy->setEnabled(!velmora::kStartMethod->whitensDoubleHoles);
  core.Mfile.Clear();
  core.wbm = velmora::TBitmap();
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Spontaneous show events come from the window system, such as a restore
  // from the task bar; they are not a showing of the form.
  if (!event->spontaneous()) Guarded([this] { FormShow(this); });
  // The screen, and with it the pixel density, is known for sure once shown.
  if (ui.Image1->pixmap().devicePixelRatio() != devicePixelRatioF()) {
    ui.Image1->setPixmap(GlyphPixmap(Glyph::kTitlePicture, devicePixelRatioF()));
  }
}

void TForm1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Guarded([this] { FormResize(this); });
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize && watched == ui.Panel2) {
    AlignColumn();
  } else if (event->type() == QEvent::KeyPress) {
    // Qt moves a vertical scroll bar down on Left and up on Right. Left and
    // Up both point toward Min here, Right and Down toward Max, so the two
    // keys that point the same way agree.
    auto* bar = qobject_cast<QScrollBar*>(watched);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (bar && key->modifiers() == Qt::NoModifier &&
        (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right)) {
      bar->triggerAction(key->key() == Qt::Key_Left ? QAbstractSlider::SliderSingleStepSub
                                                    : QAbstractSlider::SliderSingleStepAdd);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TForm1::FormShow(QObject*) {
  // Height, Width, Top and Left are those of the outer window, frame
  // included. Most window managers tell the frame before the window is
  // mapped, so the window appears at its place and size at once.
  const std::optional<QMargins> frame = FrameExtents(*this);
  Place(PlacementFor(frame.value_or(QMargins())));
  // Some tell it only once the window is mapped, some never and leave it to
  // be read from the window tree, and some place a new window where they
  // like; on Wayland the decorations are made with the window. Once mapped,
  // the window is set right once.
  const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
  if (!frame || x11) {
    settleTicks_ = 0;
    settledFrame_.reset();
    settle_.start();
  }
}

// The rule is kept in device pixels, where the screen and the frame are
// whole: the outer height the work area's but at most 800 logical pixels,
// never more, the client area 100 logical pixels wider than high, and the
// frame's left edge (screen width − outer width) div 2. Qt sizes a window in
// whole logical pixels, which at a fractional scale land on the device pixel
// below or above, and a window manager may size it in steps of its own (Qt
// asks for steps of 2 at a scale of 1.5 and up), so the outer height may
// fall short of the work area by a pixel; the left edge is then set for the
// size the window has got.
TForm1::Placement TForm1::PlacementFor(const QMargins& frame) const {
  const ScreenMetrics screen = screen_();
  const qreal dpr = devicePixelRatioF();
  const auto device = [dpr](int logical) { return qRound(logical * dpr); };
  const int outerHeight = device(std::min(screen.workAreaHeight, kMaxWindowHeight));
  const int frameHeight = frame.top() + frame.bottom();
  int Height = std::max(static_cast<int>((outerHeight - frameHeight) / dpr), 0);
  while (Height > 0 && qCeil(Height * dpr) + frameHeight > outerHeight) --Height;
  const QSize client(Height + kExtraClientWidth, Height);
  Placement placed;
  placed.device = DevicePlace(QSize(device(client.width()), device(client.height())), frame);
  // Qt keeps a screen's corner where it is and scales what lies beyond it.
  const QPoint origin = screen.geometry.topLeft();
  const QPoint logical(origin.x() + qRound((placed.device.x() - origin.x()) / dpr),
                       origin.y() + qRound((placed.device.y() - origin.y()) / dpr));
  placed.client = QRect(logical, client);
  return placed;
}

// The frame's corner goes there, so the title bar lies on the screen. The
// client area is placed inside it, which needs nothing of what Qt itself has
// learnt of the frame so far. A compositor of a Wayland session places
// windows itself and ignores this.
QPoint TForm1::DevicePlace(QSize client, const QMargins& frame) const {
  const ScreenMetrics screen = screen_();
  const QPoint origin = screen.geometry.topLeft();
  const int screenWidth = qRound(screen.geometry.width() * devicePixelRatioF());
  const int Width = client.width() + frame.left() + frame.right();
  return QPoint(origin.x() + (screenWidth - Width) / 2 + frame.left(), origin.y() + frame.top());
}

void TForm1::Place(const Placement& placed) {
  setGeometry(placed.client);
  // A logical position lands on every device pixel only at a scale of 1.
  MoveToDevicePosition(*this, placed.device);
}

void TForm1::SettleFrame() {
  if (!settledFrame_) {
    const std::optional<QMargins> frame = MappedFrameExtents(*this);
    if (!frame) {
      if (++settleTicks_ >= kSettleTicks) settle_.stop();
      return;
    }
    settledFrame_ = frame;
    const Placement placed = PlacementFor(*frame);
    Place(placed);
    askedDevice_ = placed.client.size() * devicePixelRatioF();
    settleTicks_ = 0;
    lastDevice_.reset();
    return;
  }
  // On X11, once the window manager has sized the window as asked, to its
  // steps of a pixel or two, and the size holds from one look to the next,
  // the window is centred for the size it has. A busy window manager may
  // still show the size from before; that size is not centred for.
  const std::optional<QRect> actual = DeviceGeometry(*this);
  if (!actual) {
    settle_.stop();
    return;
  }
  const bool asked = std::abs(actual->width() - askedDevice_.width()) <= 2 &&
                     std::abs(actual->height() - askedDevice_.height()) <= 2;
  const bool steady = asked && lastDevice_ && actual->size() == lastDevice_->size();
  lastDevice_ = actual;
  if (!steady) {
    if (++settleTicks_ >= kSettleTicks) settle_.stop();
    return;
  }
  settle_.stop();
  const QPoint wanted = DevicePlace(actual->size(), *settledFrame_);
  if (actual->topLeft() != wanted) MoveToDevicePosition(*this, wanted);
}

// The panels are laid out from the outside in before anything reads a size:
// the window's own layout, then the two columns, then the border of the view.
// A hidden window gets its layouts applied only when shown, so a resize that
// arrives before would otherwise read the sizes of the last layout.
void TForm1::ApplyAlignment() {
  for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(ui.Panel1),
                     static_cast<QWidget*>(ui.Panel3)}) {
    if (QLayout* l = w->layout()) l->setGeometry(w->contentsRect());
  }
  AlignColumn();
}

// The control column stacks as bottom-aligned panels do: the title block at
// the very bottom, the buttons directly above it, both at their fixed
// heights, and the scroll bars' panel in what is left. A column too short for
// the two keeps their heights and cuts them off at the top, so no panel
// overlaps another and whatever part of a button shows works.
void TForm1::AlignColumn() {
  const QRect column = ui.Panel2->contentsRect();
  const int titleTop = column.bottom() + 1 - ui.Panel6->height();
  const int buttonsTop = titleTop - ui.Panel4->height();
  ui.Panel6->setGeometry(column.left(), titleTop, column.width(), ui.Panel6->height());
  ui.Panel4->setGeometry(column.left(), buttonsTop, column.width(), ui.Panel4->height());
  ui.Panel5->setGeometry(column.left(), column.top(), column.width(), std::max(buttonsTop - column.top(), 0));
}

void TForm1::FormResize(QObject*) {
  ApplyAlignment();
  for (QScrollBar* bar : {ui.ScrollBar3, ui.ScrollBar2, ui.ScrollBar1}) {
    const int Height = ui.Panel5->height() - bar->y() - kScrollBarBottomGap;
    bar->resize(bar->width(), std::max(Height, 0));
  }
  DrawVelmora();
  ui.ScrollBar1->setFocus(Qt::OtherFocusReason);
}

void TForm1::ScrollBar1Change(QObject*) { DrawVelmora(); }
void TForm1::ScrollBar2Change(QObject*) { DrawVelmora(); }
void TForm1::ScrollBar3Change(QObject*) { DrawVelmora(); }

// Each pattern button carries the mode of its row of the lattice kinds, and
// each method button the ColorType of its row of the drawing methods, as
// properties in the form.
void TForm1::sbMode6Click(QObject* Sender) {
  mode = velmora::LatticeKindOf(Sender->property(kModeProperty).toInt()).mode;
  DrawVelmora();
}

void TForm1::sbColor2Click(QObject* Sender) {
  const velmora::DrawingMethod& method = velmora::DrawingMethodOf(Sender->property(kColorTypeProperty).toInt());
  ColorType = method.ColorType;
  penMode = method.penMode;
  // Where the view whitens double holes, it does so only in the bitmap; the
  // vector picture would show them in the colour the recording gives.
  ui.sbMetaCopy->setEnabled(!method.whitensDoubleHoles);
  DrawVelmora();
}

void TForm1::sbMetaCopyClick(QObject*) {
  // The PNG's pixels by the redraw's band painter, not the plain playing,
  // into a bitmap kept for the next copy: a fresh one would cost its pages
  // again.
  clipboard_->Assign(MetafileMimeData(*core.Mfile, ScreenReferenceDevice(QGuiApplication::primaryScreen()),
                                      [this](int side) -> const velmora::TBitmap& {
                                        core.PlayPicture(copied_, side);
                                        return copied_;
                                      }));
}

void TForm1::sbBitCopyClick(QObject*) {
  // wbm holds device pixels, bitmapDpr_ of them to a pixel of the paint box.
  clipboard_->Assign(BitmapMimeData(core.wbm, ui.Img->logicalDpiX() * bitmapDpr_));
}

QSize TForm1::ViewPixels() const {
  // Rendered at the screen's pixel density, so the moiré stays as fine as
  // the screen can show it.
  const qreal dpr = ui.Img->devicePixelRatioF();
  // In a window smaller than the borders around the view, the layout leaves
  // the paint box a negative size; it shows nothing then, like an empty one.
  return {std::max(qRound(ui.Img->width() * dpr), 0), std::max(qRound(ui.Img->height() * dpr), 0)};
}

velmora::Settings TForm1::CurrentSettings() const {
  return velmora::SettingsOf({ui.ScrollBar1->value(), ui.ScrollBar2->value(), ui.ScrollBar3->value()}, mode,
                             ColorType);
}

TForm1::RedrawInput TForm1::CurrentInput() const {
  return {ViewPixels(), {ui.ScrollBar1->value(), ui.ScrollBar2->value(), ui.ScrollBar3->value()}, mode, ColorType};
}

void TForm1::DrawVelmora() {
  ++redrawCount_;
  const RedrawInput input = CurrentInput();
  failed_ = input;
  core.DrawVelmora(CurrentSettings(), input.pixels.width(), input.pixels.height());
  failed_.reset();
  bitmapDpr_ = ui.Img->devicePixelRatioF();
  if (QPainter* canvas = ui.Img->Canvas()) {
    ShowBitmap(*canvas);
  } else {
    blitPending_ = true;
    ui.Img->update();
  }
}

void TForm1::ImgPaint(QObject*) {
  // The redraw of this very state has failed and its error is out. Trying
  // again would only raise it again, and every error box that uncovers the
  // window would bring the next one; the paint box stays empty instead
  // until something changes.
  if (failed_ && *failed_ == CurrentInput()) return;
  const bool fresh = blitPending_ && QSize(core.wbm.Width(), core.wbm.Height()) == ViewPixels();
  blitPending_ = false;
  if (fresh) {
    ShowBitmap(*ui.Img->Canvas());
  } else {
    DrawVelmora();
  }
}

void TForm1::ShowBitmap(QPainter& canvas) const {
  const velmora::TBitmap& bitmap = core.wbm;
  if (bitmap.Width() == 0 || bitmap.Height() == 0) return;
  QImage view(reinterpret_cast<const uchar*>(bitmap.Bits()), bitmap.Width(), bitmap.Height(),
              bitmap.BytesPerLine(), QImage::Format_RGB32);
  view.setDevicePixelRatio(bitmapDpr_);
  canvas.drawImage(QPoint(0, 0), view);
  // Every device pixel of the box, at a fractional ratio too.
  const qreal dpr = ui.Img->devicePixelRatioF();
  if (bitmap.Width() >= qCeil(ui.Img->width() * dpr) && bitmap.Height() >= qCeil(ui.Img->height() * dpr) &&
      bitmapDpr_ == dpr) {
    ui.Img->Covered();
  }
}
