// The window over a long session: thousands of redraws leave the resident
// memory where it was, and a paint box too large for a bitmap ends in the
// error report instead of a crash, after which the window works as before.
#include "windowtest.h"

#include <QClipboard>
#include <QFile>
#include <QMimeData>
#include <QMessageBox>
#include <QTimer>
#include <QScrollBar>

#include <algorithm>
#include <memory>

namespace {

// VmRSS of /proc/self/status in kB; -1 when it cannot be read.
long ResidentKb() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (!line.startsWith("VmRSS:")) continue;
    bool ok = false;
    const long kb = line.mid(6).trimmed().split(' ').front().toLong(&ok);
    return ok ? kb : -1;
  }
  return -1;
}

struct ReportLog {
  QStringList texts;
  ReportLog() {
    static_cast<VelmoraApplication*>(qApp)->SetErrorReport([this](const QString& t) { texts << t; });
  }
  ~ReportLog() { static_cast<VelmoraApplication*>(qApp)->SetErrorReport({}); }
};

QSize DevicePixels(const QWidget& w) {
  const qreal dpr = w.devicePixelRatioF();
  return {qRound(w.width() * dpr), qRound(w.height() * dpr)};
}

QSize BitmapSize(const velmora::TBitmap& b) { return {b.Width(), b.Height()}; }

// A fresh redraw of the window's state at the size of its bitmap.
std::unique_ptr<velmora::Velmora> FreshRedraw(const TForm1& form) {
  auto fresh = std::make_unique<velmora::Velmora>();
  fresh->DrawVelmora(velmora::SettingsOf({form.ui.ScrollBar1->value(), form.ui.ScrollBar2->value(),
                                          form.ui.ScrollBar3->value()},
                                         form.mode, form.ColorType),
                     form.core.wbm.Width(), form.core.wbm.Height());
  return fresh;
}

// The window's picture is exactly a fresh redraw of its state.
bool ShowsItsState(const TForm1& form) { return FreshRedraw(form)->wbm == form.core.wbm; }

// Mfile and wbm are the picture and the bitmap of one redraw of the window's
// state: a fresh redraw at the bitmap's size gives both again. An empty pair
// belongs together too.
bool HoldsOneRedraw(const TForm1& form) {
  if (form.core.Mfile->Empty() && form.core.wbm.Width() == 0 && form.core.wbm.Height() == 0) return true;
  const auto fresh = FreshRedraw(form);
  return fresh->wbm == form.core.wbm && fresh->Mfile->Records() == form.core.Mfile->Records() &&
         fresh->Parameters().dd == form.core.Parameters().dd && fresh->Parameters().rr == form.core.Parameters().rr;
}

}  // namespace

class TestMemory : public QObject {
  Q_OBJECT

 private slots:
  // Every redraw replaces Mfile and reuses wbm; none of it may pile up. The
  // steps go through both lattices, both methods and the whole range of all
  // three bars (the densest picture has the most records) well within the
  // first 100 redraws, so every buffer has reached its largest size by then.
  void residentMemoryStaysFlat() {
#ifdef __SANITIZE_ADDRESS__
    // AddressSanitizer keeps freed memory in quarantine and has an allocator
    // of its own, so resident memory says nothing there; LeakSanitizer
    // watches for leaks in that build instead.
    QSKIP("resident memory is not meaningful under AddressSanitizer");
#endif
    ReportLog log;
    auto form = ShownForm(FakeScreen(1040));
    QVERIFY(form);
    const Ui::TForm1& ui = form->ui;
    QScrollBar* const bars[] = {ui.ScrollBar1, ui.ScrollBar2, ui.ScrollBar3};
    QToolButton* const buttons[] = {ui.sbmode4, ui.sbXor, ui.sbMode6, ui.sbColor2};
    const QSize viewSize = DevicePixels(*ui.Img);
    constexpr long kFirst = 100;
    constexpr long kTotal = 10000;
    constexpr long kToleranceKb = 2048;

    long afterFirst = -1;
    const long start = form->RedrawCount();
    for (long i = 0; form->RedrawCount() - start < kTotal; ++i) {
      if (i % 25 == 24) {
        QTest::mouseClick(buttons[(i / 25) % 4], Qt::LeftButton);
      } else {
        // Each bar goes back and forth over its whole range in steps of 7;
        // a step that lands where the bar is redraws nothing and is skipped.
        QScrollBar* bar = bars[i % 3];
        const int span = bar->maximum() - bar->minimum();
        const int t = static_cast<int>((i / 3 * 7) % (2 * span));
        bar->setValue(t <= span ? bar->minimum() + t : bar->maximum() - (t - span));
      }
      // The paint each redraw asks for shows the bitmap on the paint box.
      QCoreApplication::processEvents();
      if (afterFirst < 0 && form->RedrawCount() - start >= kFirst) afterFirst = ResidentKb();
    }
    const long afterAll = ResidentKb();
    qInfo("VmRSS after %ld redraws: %ld kB; after %ld: %ld kB (%+ld kB); view %dx%d",
          kFirst, afterFirst, form->RedrawCount() - start, afterAll, afterAll - afterFirst,
          viewSize.width(), viewSize.height());
    QVERIFY(afterFirst > 0 && afterAll > 0);
    QVERIFY2(std::abs(afterAll - afterFirst) <= kToleranceKb,
             qPrintable(QStringLiteral("%1 kB -> %2 kB").arg(afterFirst).arg(afterAll)));
    QCOMPARE(DevicePixels(*ui.Img), viewSize);
    QVERIFY(log.texts.isEmpty());
  }

  // A window sized so that its paint box needs a bitmap beyond what can be
  // made: the redraw fails, the failure is reported with the size it was
  // asked for, and a resize to a normal size brings the picture back.
  void paintBoxTooLargeForABitmap_data() {
    QTest::addColumn<QSize>("formSize");
    QTest::newRow("too wide") << QSize(40000, 100);
    QTest::newRow("too tall") << QSize(300, 40000);
  }
  void paintBoxTooLargeForABitmap() {
    QFETCH(QSize, formSize);
    ReportLog log;
    auto form = ShownForm(FakeScreen(1040));
    QVERIFY(form);
    const Ui::TForm1& ui = form->ui;
    const QSize normal = form->size();

    form->resize(formSize);
    const QSize asked = DevicePixels(*ui.Img);
    QVERIFY2(std::max(asked.width(), asked.height()) > velmora::TBitmap::kMaxSide,
             qPrintable(QStringLiteral("Img %1x%2").arg(asked.width()).arg(asked.height())));
    // The paints that follow, asked for or not, raise no second report of
    // the same failure.
    ui.Img->repaint();
    QTest::qWait(100);
    QCOMPARE(log.texts.size(), 1);
    // The box paints no picture then, and shows the window's colour, not
    // pixels of an older one: the bitmap no longer covers it.
    const QRect corner(0, 0, std::min(ui.Img->width(), 300), std::min(ui.Img->height(), 300));
    QVERIFY(!corner.isEmpty());
    const QImage shown = ui.Img->grab(corner).toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb window = ui.Img->palette().window().color().rgb();
    for (int y = 0; y < shown.height(); ++y) {
      for (int x = 0; x < shown.width(); ++x) {
        QVERIFY2(shown.pixel(x, y) == window, qPrintable(QStringLiteral("(%1, %2): %3").arg(x).arg(y).arg(shown.pixel(x, y), 8, 16)));
      }
    }
    const QString text = log.texts.front();
    qInfo("reported: %s", qPrintable(text));
    // Names the size that was asked for, so the user sees why.
    QVERIFY2(text.contains(QString::number(std::max(asked.width(), asked.height()))), qPrintable(text));
    QVERIFY2(text.endsWith(QChar(u'\u3002')), qPrintable(text));  // 。

    // Back to a normal size: the picture is there again, at the right size,
    // and the controls redraw it.
    const qsizetype reports = log.texts.size();
    form->resize(normal);
    QVERIFY(PaintHappens(*form));
    QCOMPARE(log.texts.size(), reports);
    QCOMPARE(BitmapSize(form->core.wbm), DevicePixels(*ui.Img));
    QVERIFY(ShowsItsState(*form));
    const long before = form->RedrawCount();
    ui.ScrollBar1->setValue(ui.ScrollBar1->value() + 1);
    QCOMPARE(form->RedrawCount() - before, 1);
    QCOMPARE(BitmapSize(form->core.wbm), DevicePixels(*ui.Img));
    QVERIFY(ShowsItsState(*form));
    QCOMPARE(form->focusWidget(), ui.ScrollBar1);
    QCoreApplication::processEvents();
    QCOMPARE(log.texts.size(), reports);
  }

  // A redraw that fails at a size no bitmap can have leaves the picture and
  // the bitmap of the last good redraw, so both copy commands hand out the
  // same redraw: the bitmap copy is that bitmap, and the picture that of the
  // same state.
  void failedRedrawLeavesCopiesOfOneRedraw_data() {
    QTest::addColumn<QSize>("formSize");
    QTest::addColumn<bool>("exclusiveOr");
    QTest::newRow("too wide, colour merge") << QSize(40000, 100) << false;
    QTest::newRow("too wide, exclusive-or") << QSize(40000, 100) << true;
    QTest::newRow("too tall, exclusive-or") << QSize(300, 40000) << true;
  }
  void failedRedrawLeavesCopiesOfOneRedraw() {
    QFETCH(QSize, formSize);
    QFETCH(bool, exclusiveOr);
    ReportLog log;
    auto form = ShownForm(FakeScreen(1040));
    QVERIFY(form);
    const Ui::TForm1& ui = form->ui;
    if (exclusiveOr) QTest::mouseClick(ui.sbXor, Qt::LeftButton);
    const velmora::TBitmap good = form->core.wbm;
    const int dd = form->core.Parameters().dd;

    // The density changes and the window grows in one go, as a resize that
    // follows a change would; the resize's redraw fails.
    {
      const QSignalBlocker quiet(ui.ScrollBar3);
      ui.ScrollBar3->setValue(70);
    }
    form->resize(formSize);
    QTest::qWait(50);
    QCOMPARE(log.texts.size(), 1);
    QCOMPARE(form->core.Parameters().dd, dd);
    QVERIFY(form->core.wbm == good);
    {
      const QSignalBlocker quiet(ui.ScrollBar3);
      ui.ScrollBar3->setValue(40);
    }
    QVERIFY(HoldsOneRedraw(*form));

    QTest::mouseClick(ui.sbBitCopy, Qt::LeftButton);
    const QImage copied = qvariant_cast<QImage>(QGuiApplication::clipboard()->mimeData()->imageData());
    QCOMPARE(copied.convertToFormat(QImage::Format_RGB32), ViewImage(good));
    QCOMPARE(log.texts.size(), 1);
  }

  // Without a test's report hook the failure ends in the one error box, and
  // the box coming and going does not bring another.
  void paintBoxTooLargeShowsOneErrorBox() {
    auto form = ShownForm(FakeScreen(1040));
    QVERIFY(form);
    const QSize normal = form->size();
    QStringList texts;
    QString title;
    QTimer closer;
    connect(&closer, &QTimer::timeout, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        if (box->icon() == QMessageBox::Critical) title = box->windowTitle();
        texts << box->text();
        box->accept();
      }
    });
    closer.start(20);
    form->resize(40000, 100);
    QTest::qWait(300);
    form->resize(normal);
    QTest::qWait(100);
    closer.stop();
    QCOMPARE(texts.size(), 1);
    QCOMPARE(title, QStringLiteral("VelmoraSimulator"));
    QVERIFY2(texts.front().contains(QString::number(velmora::TBitmap::kMaxSide)), qPrintable(texts.front()));
    QCOMPARE(BitmapSize(form->core.wbm), DevicePixels(*form->ui.Img));
    QVERIFY(ShowsItsState(*form));
  }
};

VELMORA_WINDOW_TEST_MAIN(TestMemory)
#include "test_memory.moc"
