// A long, seeded sequence of random user actions on the real window: scroll-bar
// values, keys and drags, button clicks, copies, paints and resizes down to
// nothing and up to very large. After every action the window must be in a
// consistent state; every so often its picture must be exactly what a fresh
// redraw of the same state gives.
//
//   VELMORA_SEED=n      repeats a run (the seed is printed at the start)
//   VELMORA_EVENTS=n    number of actions, 20000 by default
#include "windowtest.h"

#include <QMimeData>
#include <QScrollBar>
#include <QToolButton>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr std::uint64_t kDefaultSeed = 20240611;
constexpr long kDefaultEvents = 20000;
// A fresh redraw is compared with the window's picture this often, and after
// every resize to one of the extreme sizes.
constexpr long kCompareEvery = 50;
// Above this many pixels the colour scan reads a sample of the rows.
constexpr long kFullScanPixels = 1L << 20;
// At this many pixels and more every action is a full-size redraw, so the
// run goes back to an ordinary size soon.
constexpr long kLargePixels = 1L << 21;

std::uint64_t EnvNumber(const char* name, std::uint64_t fallback) {
  const QByteArray text = qgetenv(name);
  if (text.isEmpty()) return fallback;
  bool ok = false;
  const qulonglong value = text.toULongLong(&ok);
  return ok ? value : fallback;
}

// The same numbers from the same seed on every platform: the standard
// distributions are not specified bit for bit, the engine is.
class Random {
 public:
  explicit Random(std::uint64_t seed) : engine_(seed) {}
  int Between(int lo, int hi) {  // inclusive
    const auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(hi) - lo + 1);
    return static_cast<int>(lo + static_cast<std::int64_t>(engine_() % span));
  }
  bool Chance(int percent) { return Between(0, 99) < percent; }
  template <typename T>
  const T& Pick(const std::vector<T>& items) {
    return items[static_cast<std::size_t>(Between(0, static_cast<int>(items.size()) - 1))];
  }

 private:
  std::mt19937_64 engine_;
};

// Keeps what the copy buttons place instead of handing it to the platform.
class RecordingClipboard final : public Clipboard {
 public:
  void Assign(std::unique_ptr<QMimeData> data) override {
    ++assigns;
    last = std::move(data);
  }
  long assigns = 0;
  std::unique_ptr<QMimeData> last;
};

struct ReportLog {
  QStringList texts;
  ReportLog() {
    static_cast<VelmoraApplication*>(qApp)->SetErrorReport([this](const QString& t) { texts << t; });
  }
  ~ReportLog() { static_cast<VelmoraApplication*>(qApp)->SetErrorReport({}); }
};

QString Size(QSize s) { return QStringLiteral("%1x%2").arg(s.width()).arg(s.height()); }

class Session {
 public:
  Session(TForm1& form, RecordingClipboard& clipboard, std::uint64_t seed)
      : form_(form), ui_(form.ui), clipboard_(clipboard), random_(seed) {}

  // Performs one random action and returns what it was; `error` is set when
  // the action itself went wrong (the invariants are checked separately).
  QString Act(QString& error) {
    // At a large size every action is a full-size redraw: mostly go back.
    if (ViewPixelCount() >= kLargePixels && random_.Chance(60)) return Resize(OrdinarySize());
    const int kind = random_.Between(0, 99);
    if (kind < 22) return SetValue();
    if (kind < 42) return Key();
    if (kind < 54) return Drag();
    if (kind < 76) return Click(error);
    if (kind < 82) return Paint();
    if (kind < 86) return Focus();
    // Mostly small, so that thousands of actions stay quick; now and then
    // one of the extremes.
    return Resize(random_.Chance(94) ? OrdinarySize() : random_.Pick(kExtremeSizes));
  }

  bool LastWasExtremeResize() const { return lastExtreme_; }

 private:
  static inline const std::vector<QSize> kExtremeSizes{
      {0, 0},     {1, 1},     {1, 2000},   {2000, 1},  {6000, 6000}, {129, 6000},
      {6000, 40}, {131, 131}, {3000, 700}, {200, 3000}};

  long ViewPixelCount() const {
    return static_cast<long>(form_.core.wbm.Width()) * form_.core.wbm.Height();
  }

  QSize OrdinarySize() { return {random_.Between(100, 460), random_.Between(40, 380)}; }

  QScrollBar* AnyBar() { return random_.Pick(std::vector<QScrollBar*>{ui_.ScrollBar1, ui_.ScrollBar2, ui_.ScrollBar3}); }

  QString SetValue() {
    QScrollBar* bar = AnyBar();
    // Out of range on both sides too; the bar clamps.
    const int value = random_.Between(bar->minimum() - 40, bar->maximum() + 40);
    lastExtreme_ = false;
    bar->setValue(value);
    return QStringLiteral("%1 setValue(%2)").arg(bar->objectName()).arg(value);
  }

  QString Key() {
    static const std::vector<std::pair<Qt::Key, const char*>> keys{
        {Qt::Key_Home, "Home"},     {Qt::Key_End, "End"},         {Qt::Key_Up, "Up"},
        {Qt::Key_Down, "Down"},     {Qt::Key_PageUp, "PageUp"},   {Qt::Key_PageDown, "PageDown"},
        {Qt::Key_Tab, "Tab"}};
    const auto& [key, name] = random_.Pick(keys);
    QWidget* target = form_.focusWidget() ? form_.focusWidget() : ui_.ScrollBar1;
    lastExtreme_ = false;
    QTest::keyClick(target, key);
    return QStringLiteral("key %1 on %2").arg(QLatin1String(name), target->objectName());
  }

  // The thumb pressed, moved a few times and released, with or without the
  // picture following it.
  QString Drag() {
    QScrollBar* bar = AnyBar();
    const bool tracking = random_.Chance(80);
    const int steps = random_.Between(1, 6);
    QString text = QStringLiteral("%1 drag%2").arg(bar->objectName(), tracking ? "" : " (no tracking)");
    lastExtreme_ = false;
    bar->setTracking(tracking);
    bar->setSliderDown(true);
    for (int i = 0; i < steps; ++i) {
      const int position = random_.Chance(70)
                               ? bar->sliderPosition() + random_.Between(-3, 3)
                               : random_.Between(bar->minimum() - 5, bar->maximum() + 5);
      // With tracking this moves the value too, as dragging the thumb does.
      bar->setSliderPosition(position);
      text += QStringLiteral(" %1").arg(position);
    }
    bar->setSliderDown(false);
    bar->setTracking(true);
    return text;
  }

  QString Click(QString& error) {
    QToolButton* button = random_.Pick(std::vector<QToolButton*>{
        ui_.sbmode4, ui_.sbMode6, ui_.sbColor2, ui_.sbXor, ui_.sbMetaCopy, ui_.sbBitCopy});
    const bool enabled = button->isEnabled();
    const long assigns = clipboard_.assigns;
    const long redraws = form_.RedrawCount();
    lastExtreme_ = false;
    QTest::mouseClick(button, Qt::LeftButton);
    const QString text = QStringLiteral("click %1%2").arg(button->objectName(), enabled ? "" : " (disabled)");

    const bool isCopy = button == ui_.sbMetaCopy || button == ui_.sbBitCopy;
    if (!isCopy) {
      // Every click of a pattern or method button redraws once, even when it
      // is already down.
      if (form_.RedrawCount() - redraws != 1) error = QStringLiteral("the click did not redraw once");
      return text;
    }
    if (form_.RedrawCount() != redraws) error = QStringLiteral("a copy redrew");
    if (!enabled) {
      if (clipboard_.assigns != assigns) error = QStringLiteral("a disabled button copied");
      return text;
    }
    if (clipboard_.assigns != assigns + 1) {
      error = QStringLiteral("the copy did not reach the clipboard once");
    } else if (button == ui_.sbBitCopy) {
      const QImage placed = qvariant_cast<QImage>(clipboard_.last->imageData());
      if (placed.convertToFormat(QImage::Format_RGB32) != ViewImage(form_.core.wbm)) {
        error = QStringLiteral("the copied bitmap is not wbm");
      }
    } else if (clipboard_.last->data(QString::fromLatin1(kMimeXEmf)).isEmpty()) {
      error = QStringLiteral("the vector copy holds no EMF");
    }
    return text;
  }

  // Lets the paint a redraw asked for happen, or forces one.
  QString Paint() {
    lastExtreme_ = false;
    if (random_.Chance(50)) {
      QCoreApplication::processEvents();
      return QStringLiteral("process events");
    }
    ui_.Img->repaint();
    return QStringLiteral("repaint Img");
  }

  QString Focus() {
    QScrollBar* bar = AnyBar();
    lastExtreme_ = false;
    bar->setFocus(Qt::TabFocusReason);
    return QStringLiteral("focus %1").arg(bar->objectName());
  }

  QString Resize(QSize size) {
    lastExtreme_ = std::find(kExtremeSizes.begin(), kExtremeSizes.end(), size) != kExtremeSizes.end();
    form_.resize(size);
    return QStringLiteral("resize to %1 (form %2, Img %3)")
        .arg(Size(size), Size(form_.size()), Size(ui_.Img->size()));
  }

  TForm1& form_;
  const Ui::TForm1& ui_;
  RecordingClipboard& clipboard_;
  Random random_;
  bool lastExtreme_ = false;
};

// The state every action must leave behind; an empty text when it holds.
QString BrokenInvariant(const TForm1& form, const ReportLog& log) {
  const Ui::TForm1& ui = form.ui;
  const velmora::Velmora& core = form.core;
  if (!log.texts.isEmpty()) return QStringLiteral("error reported: ") + log.texts.front();

  const bool merge = form.ColorType == velmora::kColorMerge;
  const bool exclusive = form.ColorType == velmora::kColorXor;
  if (!merge && !exclusive) return QStringLiteral("ColorType %1").arg(form.ColorType);
  if ((form.penMode == velmora::pmMerge) != merge || (form.penMode == velmora::pmXor) != exclusive) {
    return QStringLiteral("penMode %1 with ColorType %2").arg(int(form.penMode)).arg(form.ColorType);
  }
  if (core.Parameters().method->ColorType != form.ColorType || core.Parameters().kind->mode != form.mode) {
    return QStringLiteral("the last redraw drew mode %1, ColorType %2; the form holds %3, %4")
        .arg(core.Parameters().kind->mode)
        .arg(core.Parameters().method->ColorType)
        .arg(form.mode)
        .arg(form.ColorType);
  }
  if (ui.sbMetaCopy->isEnabled() != exclusive) {
    return QStringLiteral("HiResCopy enabled %1 with ColorType %2")
        .arg(ui.sbMetaCopy->isEnabled())
        .arg(form.ColorType);
  }
  if (ui.sbColor2->isChecked() != merge || ui.sbXor->isChecked() != exclusive) {
    return QStringLiteral("method buttons do not show ColorType %1").arg(form.ColorType);
  }
  if (ui.sbMode6->isChecked() != (form.mode == velmora::kModeHexagonal) ||
      ui.sbmode4->isChecked() != (form.mode == velmora::kModeSquare)) {
    return QStringLiteral("pattern buttons do not show mode %1").arg(form.mode);
  }

  const qreal dpr = ui.Img->devicePixelRatioF();
  // A window smaller than the borders around the view leaves the paint box a
  // negative size, which is an empty one.
  const QSize device(std::max(qRound(ui.Img->width() * dpr), 0),
                     std::max(qRound(ui.Img->height() * dpr), 0));
  const velmora::TBitmap& wbm = core.wbm;
  if (QSize(wbm.Width(), wbm.Height()) != device) {
    return QStringLiteral("wbm is %1, the paint box %2 device pixels")
        .arg(Size({wbm.Width(), wbm.Height()}), Size(device));
  }

  if (merge && wbm.Width() > 0 && wbm.Height() > 0) {
    const velmora::Pixel blue = velmora::ToPixel(velmora::clBlue);
    const velmora::TRect view = velmora::ViewSquare(wbm.Width(), wbm.Height());
    const long pixels = static_cast<long>(wbm.Width()) * wbm.Height();
    const int step = pixels <= kFullScanPixels ? 1 : static_cast<int>(pixels / kFullScanPixels) + 1;
    std::vector<int> rows;
    for (int y = 0; y < wbm.Height(); y += step) rows.push_back(y);
    // The view square's edges and middle are always among them.
    for (int y : {view.Top, (view.Top + view.Bottom) / 2, view.Bottom - 1}) {
      if (y >= 0 && y < wbm.Height()) rows.push_back(y);
    }
    for (int y : rows) {
      const velmora::Pixel* line = wbm.ScanLine(y);
      const velmora::Pixel* hit = std::find(line, line + wbm.Width(), blue);
      if (hit != line + wbm.Width()) {
        return QStringLiteral("pixel $FF0000 at (%1, %2) in colour merge").arg(hit - line).arg(y);
      }
    }
  }
  return {};
}

// The window's picture against a fresh redraw of the same positions, lattice,
// method and size.
QString DiffersFromFreshRedraw(const TForm1& form) {
  const Ui::TForm1& ui = form.ui;
  velmora::Velmora fresh;
  const velmora::DrawingParameters p = fresh.DrawVelmora(
      velmora::SettingsOf({ui.ScrollBar1->value(), ui.ScrollBar2->value(), ui.ScrollBar3->value()}, form.mode,
                          form.ColorType),
      form.core.wbm.Width(), form.core.wbm.Height());
  if (!(fresh.wbm == form.core.wbm)) return QStringLiteral("wbm differs from a fresh redraw");
  if (fresh.Mfile->Records() != form.core.Mfile->Records()) {
    return QStringLiteral("Mfile differs from a fresh redraw");
  }
  const velmora::DrawingParameters& shown = form.core.Parameters();
  if (p.theta != shown.theta || p.red != shown.red || p.dd != shown.dd || p.rr != shown.rr || p.rr2 != shown.rr2) {
    return QStringLiteral("drawing parameters differ from a fresh redraw");
  }
  return {};
}

}  // namespace

class TestRandomInteraction : public QObject {
  Q_OBJECT

 private slots:
  void randomActionsKeepTheWindowConsistent() {
    const std::uint64_t seed = EnvNumber("VELMORA_SEED", kDefaultSeed);
    const long events = static_cast<long>(EnvNumber("VELMORA_EVENTS", kDefaultEvents));
    qInfo("seed %llu, %ld events (repeat with VELMORA_SEED=%llu VELMORA_EVENTS=%ld)",
          static_cast<unsigned long long>(seed), events, static_cast<unsigned long long>(seed),
          events);

    auto clipboard = std::make_unique<RecordingClipboard>();
    RecordingClipboard& placed = *clipboard;
    auto form = ShownForm(FakeScreen(1040), std::move(clipboard));
    QVERIFY(form);
    ReportLog log;
    Session session(*form, placed, seed);

    for (long i = 0; i < events; ++i) {
      QString error;
      const QString event = session.Act(error);
      if (error.isEmpty()) error = BrokenInvariant(*form, log);
      if (error.isEmpty() && (i % kCompareEvery == kCompareEvery - 1 || session.LastWasExtremeResize())) {
        error = DiffersFromFreshRedraw(*form);
      }
      QVERIFY2(error.isEmpty(), qPrintable(QStringLiteral("seed %1, event %2 (%3): %4")
                                               .arg(seed)
                                               .arg(i)
                                               .arg(event, error)));
    }
    QCoreApplication::processEvents();
    QVERIFY2(log.texts.isEmpty(), qPrintable(log.texts.join(QLatin1Char('\n'))));
    qInfo("%ld events, %ld redraws, %ld copies", events, form->RedrawCount(), placed.assigns);
  }
};

VELMORA_WINDOW_TEST_MAIN(TestRandomInteraction)
#include "test_random_interaction.moc"
