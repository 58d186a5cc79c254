// The window's components, their texts and fonts, the scaling of the design
// figures, the sizing on first show and the stretching of the scroll bars.
#include "windowtest.h"

#include "glyphs.h"

#include <QAbstractButton>
#include <QFontInfo>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QToolButton>

namespace {

QString ShownText(const QWidget* w) {
  if (auto* label = qobject_cast<const QLabel*>(w)) return label->text();
  if (auto* button = qobject_cast<const QAbstractButton*>(w)) return button->text();
  if (auto* box = qobject_cast<const QGroupBox*>(w)) return box->title();
  return w->windowTitle();
}

QWidget* Child(TForm1& form, const QString& name) {
  if (name == form.objectName()) return &form;
  return form.findChild<QWidget*>(name);
}

}  // namespace

class TestFormLayout : public QObject {
  Q_OBJECT

 private slots:
  void components_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("parentName");
    QTest::newRow("Panel1") << "Panel1" << "QFrame" << "" << "Form1";
    QTest::newRow("Panel3") << "Panel3" << "QFrame" << "" << "Panel1";
    QTest::newRow("Img") << "Img" << "PaintBox" << "" << "Panel3";
    QTest::newRow("Panel2") << "Panel2" << "QFrame" << "" << "Form1";
    QTest::newRow("Panel5") << "Panel5" << "QFrame" << "" << "Panel2";
    QTest::newRow("Label3") << "Label3" << "QLabel" << "回転" << "Panel5";
    QTest::newRow("Label1") << "Label1" << "QLabel" << "比" << "Panel5";
    QTest::newRow("Label2") << "Label2" << "QLabel" << "半径" << "Panel5";
    QTest::newRow("ScrollBar1") << "ScrollBar1" << "QScrollBar" << "" << "Panel5";
    QTest::newRow("ScrollBar2") << "ScrollBar2" << "QScrollBar" << "" << "Panel5";
    QTest::newRow("ScrollBar3") << "ScrollBar3" << "QScrollBar" << "" << "Panel5";
    QTest::newRow("Panel4") << "Panel4" << "QFrame" << "" << "Panel2";
    QTest::newRow("GroupBox1") << "GroupBox1" << "QGroupBox" << "パターン" << "Panel4";
    QTest::newRow("sbmode4") << "sbmode4" << "QToolButton" << "" << "GroupBox1";
    QTest::newRow("sbMode6") << "sbMode6" << "QToolButton" << "" << "GroupBox1";
    QTest::newRow("GroupBox2") << "GroupBox2" << "QGroupBox" << "描画方法" << "Panel4";
    QTest::newRow("sbColor2") << "sbColor2" << "QToolButton" << "" << "GroupBox2";
    QTest::newRow("sbXor") << "sbXor" << "QToolButton" << "" << "GroupBox2";
    QTest::newRow("sbMetaCopy") << "sbMetaCopy" << "QToolButton" << "HiResCopy" << "Panel4";
    QTest::newRow("sbBitCopy") << "sbBitCopy" << "QToolButton" << "BitmapCopy" << "Panel4";
    QTest::newRow("Panel6") << "Panel6" << "QFrame" << "" << "Panel2";
    QTest::newRow("Label5") << "Label5" << "QLabel" << "Velmora\n Simulator" << "Panel6";
    QTest::newRow("Label4") << "Label4" << "QLabel" << "Velmora Project" << "Panel6";
    QTest::newRow("Image1") << "Image1" << "QLabel" << "" << "Panel6";
  }
  void components() {
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, text);
    QFETCH(QString, parentName);
    TForm1 form(FakeScreen(1040));
    QWidget* w = Child(form, name);
    QVERIFY2(w, qPrintable(name));
    QCOMPARE(QString::fromLatin1(w->metaObject()->className()), className);
    QCOMPARE(w->parentWidget()->objectName(), parentName);
    if (!text.isEmpty()) QCOMPARE(ShownText(w), text);
  }

  void caption() {
    TForm1 form(FakeScreen(1040));
    QCOMPARE(form.objectName(), QStringLiteral("Form1"));
    QCOMPARE(form.Caption(), QStringLiteral("Velmora \rSimulator"));
    QCOMPARE(form.windowTitle(), QStringLiteral("Velmora Simulator"));
  }

  // Panels: a raised bevel one pixel wide; the view's panel adds a border of 2.
  void bevels() {
    TForm1 form(FakeScreen(1040));
    for (QFrame* panel : {form.ui.Panel1, form.ui.Panel2, form.ui.Panel3, form.ui.Panel4,
                          form.ui.Panel5, form.ui.Panel6}) {
      QCOMPARE(panel->frameShadow(), QFrame::Raised);
      QCOMPARE(panel->frameWidth(), 1);
    }
    QCOMPARE(form.ui.Panel3->layout()->contentsMargins(), QMargins(2, 2, 2, 2));
  }

  void hintsOnlyOnCopyButtons() {
    TForm1 form(FakeScreen(1040));
    for (QWidget* w : form.findChildren<QWidget*>()) {
      QString expected;
      if (w == form.ui.sbMetaCopy) expected = QStringLiteral("メタファイルでコピー");
      if (w == form.ui.sbBitCopy) expected = QStringLiteral("ビットマップコピー");
      QVERIFY2(w->toolTip() == expected, qPrintable(w->objectName()));
    }
  }

  void scrollBars_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("position");
    QTest::newRow("rotation") << "ScrollBar1" << 0 << 360 << 10;
    QTest::newRow("ratio") << "ScrollBar2" << 0 << 30 << 0;
    QTest::newRow("radius") << "ScrollBar3" << 10 << 80 << 40;
  }
  void scrollBars() {
    QFETCH(QString, name);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, position);
    TForm1 form(FakeScreen(1040));
    auto* bar = form.findChild<QScrollBar*>(name);
    QCOMPARE(bar->orientation(), Qt::Vertical);
    QVERIFY(!bar->invertedAppearance());  // Min at the top
    QCOMPARE(bar->minimum(), minimum);
    QCOMPARE(bar->maximum(), maximum);
    QCOMPARE(bar->value(), position);
    QCOMPARE(bar->singleStep(), 1);
    QCOMPARE(bar->pageStep(), 1);
  }

  // A scroll bar that tells Qt it paints all of itself gets nothing painted
  // behind it: a pixel its style left out would show whatever the window
  // held there before. Each is painted at its ends and in its middle onto
  // magenta, without a background, and must cover it.
  void opaqueScrollBarsCoverThemselves_data() { scrollBars_data(); }
  void opaqueScrollBarsCoverThemselves() {
    QFETCH(QString, name);
    auto form = ShownForm();
    QVERIFY(form);
    auto* bar = form->findChild<QScrollBar*>(name);
    if (!bar->testAttribute(Qt::WA_OpaquePaintEvent)) QSKIP("the style leaves the panel behind the bar");
    QVERIFY(bar->height() > 100);
    for (int value : {bar->minimum(), (bar->minimum() + bar->maximum()) / 2, bar->maximum()}) {
      bar->setValue(value);
      QImage image(bar->size(), QImage::Format_RGB32);
      image.fill(qRgb(255, 0, 255));
      bar->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
      int uncovered = 0;
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) uncovered += (image.pixel(x, y) & 0xffffff) == 0xff00ff;
      QCOMPARE(uncovered, 0);
    }
  }

  void fonts_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("family");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<int>("pixelSize");
    // At 120 dpi the design's text heights; at 96 dpi four fifths of them.
    QTest::newRow("form 120") << "Form1" << "ＭＳ Ｐゴシック" << false << 120 << 15;
    QTest::newRow("form 96") << "Form1" << "ＭＳ Ｐゴシック" << false << 96 << 12;
    QTest::newRow("group box 120") << "GroupBox1" << "ＭＳ ＰＲゴシック" << false << 120 << 15;
    QTest::newRow("group box 96") << "GroupBox2" << "ＭＳ ＰＲゴシック" << false << 96 << 12;
    QTest::newRow("control panel 120") << "Panel4" << "Times New Roman" << false << 120 << 15;
    QTest::newRow("copy button 120") << "sbMetaCopy" << "Times New Roman" << true << 120 << 15;
    QTest::newRow("copy button 96") << "sbBitCopy" << "Times New Roman" << true << 96 << 12;
    QTest::newRow("title panel 120") << "Panel6" << "Times New Roman" << true << 120 << 17;
    QTest::newRow("title 120") << "Label5" << "Arial" << true << 120 << 17;
    QTest::newRow("title 96") << "Label5" << "Arial" << true << 96 << 14;  // 13.6
    QTest::newRow("title 144") << "Label5" << "Arial" << true << 144 << 20;  // 20.4
    QTest::newRow("credit 96") << "Label4" << "Times New Roman" << true << 96 << 12;
  }
  void fonts() {
    QFETCH(QString, name);
    QFETCH(QString, family);
    QFETCH(bool, bold);
    QFETCH(int, dpi);
    QFETCH(int, pixelSize);
    TForm1 form(FakeScreen(1040, dpi));
    const QFont font = Child(form, name)->font();
    QCOMPARE(font.family(), family);
    QCOMPARE(font.bold(), bold);
    QCOMPARE(font.pixelSize(), pixelSize);
  }

  // The Japanese captions need a font with Japanese glyphs in place of the
  // Windows fonts the form names.
  void japaneseFontSubstitute() {
    TForm1 form(FakeScreen(1040));
    const QFontInfo info(form.ui.GroupBox1->font());
    QVERIFY2(QFontMetrics(form.ui.GroupBox1->font()).inFont(QChar(0x30D1)),  // パ
             qPrintable(info.family()));
  }

  void scaling_data() {
    QTest::addColumn<int>("dpi");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("120 copy") << 120 << "sbMetaCopy" << QRect(10, 145, 105, 29);
    QTest::newRow("120 ratio bar") << 120 << "ScrollBar2" << QRect(48, 33, 30, 228);
    QTest::newRow("120 group box") << 120 << "GroupBox2" << QRect(8, 75, 111, 61);
    QTest::newRow("120 credit") << 120 << "Label4" << QRect(8, 55, 71, 34);
    QTest::newRow("96 copy") << 96 << "sbMetaCopy" << QRect(8, 116, 84, 23);
    QTest::newRow("96 ratio bar") << 96 << "ScrollBar2" << QRect(38, 26, 24, 182);
    QTest::newRow("96 group box") << 96 << "GroupBox2" << QRect(6, 60, 89, 49);
    QTest::newRow("96 credit") << 96 << "Label4" << QRect(6, 44, 57, 27);
    QTest::newRow("96 label") << 96 << "Label1" << QRect(44, 6, 12, 12);
    // 0.9: 145 -> 130.5 and 105 -> 94.5 go away from zero.
    QTest::newRow("108 copy") << 108 << "sbMetaCopy" << QRect(9, 131, 95, 26);
    QTest::newRow("108 xor") << 108 << "sbXor" << QRect(55, 17, 29, 32);
    QTest::newRow("108 rotation bar") << 108 << "ScrollBar1" << QRect(7, 30, 27, 135);
    QTest::newRow("144 copy") << 144 << "sbMetaCopy" << QRect(12, 174, 126, 35);
    QTest::newRow("144 radius bar") << 144 << "ScrollBar3" << QRect(103, 40, 36, 240);
  }
  void scaling() {
    QFETCH(int, dpi);
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    TForm1 form(FakeScreen(1040, dpi));
    QCOMPARE(Child(form, name)->geometry(), geometry);
  }

  void columnScaling_data() {
    QTest::addColumn<int>("dpi");
    QTest::addColumn<int>("columnWidth");
    QTest::addColumn<int>("buttonPanelHeight");
    QTest::addColumn<int>("titlePanelHeight");
    QTest::newRow("120") << 120 << 128 << 215 << 103;
    QTest::newRow("96") << 96 << 102 << 172 << 82;
    QTest::newRow("108") << 108 << 115 << 194 << 93;  // 193.5 away from zero
    QTest::newRow("144") << 144 << 154 << 258 << 124;
  }
  void columnScaling() {
    QFETCH(int, dpi);
    QFETCH(int, columnWidth);
    QFETCH(int, buttonPanelHeight);
    QFETCH(int, titlePanelHeight);
    auto form = ShownForm(FakeScreen(1040, dpi));
    QVERIFY(form);
    QCOMPARE(form->ui.Panel2->width(), columnWidth);
    QCOMPARE(form->ui.Panel4->height(), buttonPanelHeight);
    QCOMPARE(form->ui.Panel6->height(), titlePanelHeight);
  }

  // Alignment: the column on the right, the view filling the rest; inside
  // the column the title block at the very bottom, the buttons above it and
  // the scroll bars' panel taking what is left.
  void alignment() {
    auto form = ShownForm(FakeScreen(1040, 120));
    QVERIFY(form);
    const Ui::TForm1& ui = form->ui;
    const int W = form->width();
    const int H = form->height();
    const int column = ui.Panel2->width();
    QCOMPARE(ui.Panel2->geometry(), QRect(W - column, 0, column, H));
    QCOMPARE(ui.Panel1->geometry(), QRect(0, 0, W - column, H));
    QCOMPARE(ui.Panel3->geometry(), QRect(1, 1, W - column - 2, H - 2));
    QCOMPARE(ui.Img->geometry(), QRect(3, 3, W - column - 8, H - 8));
    QCOMPARE(ui.Panel6->geometry(), QRect(1, H - 1 - 103, column - 2, 103));
    QCOMPARE(ui.Panel4->geometry(), QRect(1, H - 1 - 103 - 215, column - 2, 215));
    QCOMPARE(ui.Panel5->geometry(), QRect(1, 1, column - 2, H - 2 - 103 - 215));
  }

  // Height and Width are the window's outer size, frame included; the
  // offscreen platform gives windows a frame too.
  void firstShowSizing_data() {
    QTest::addColumn<int>("workAreaHeight");
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<int>("outerHeight");
    QTest::newRow("tall work area") << 1040 << QRect(0, 0, 1920, 1080) << 800;
    QTest::newRow("work area of 801") << 801 << QRect(0, 0, 1280, 1024) << 800;
    QTest::newRow("work area of 800") << 800 << QRect(0, 0, 1280, 1024) << 800;
    QTest::newRow("short work area") << 728 << QRect(0, 0, 1366, 768) << 728;
    QTest::newRow("odd leftover") << 601 << QRect(0, 0, 1025, 640) << 601;
    // A window wider than the screen gets a negative left edge; the offscreen
    // platform moves such windows back onto the screen, so that case is not
    // in this table.
  }
  void firstShowSizing() {
    QFETCH(int, workAreaHeight);
    QFETCH(QRect, screen);
    QFETCH(int, outerHeight);
    auto form = ShownForm(FakeScreen(workAreaHeight, 96, screen));
    QVERIFY(form);
    const QRect outer = form->frameGeometry();
    QCOMPARE(outer.height(), outerHeight);
    QCOMPARE(form->width(), form->height() + 100);
    QCOMPARE(outer.top(), 0);
    // Centred, the odd pixel going to the right.
    const int leftover = screen.width() - outer.width();
    QCOMPARE(outer.left(), leftover / 2);
    QVERIFY(std::abs(outer.left() - (screen.width() - outer.right() - 1)) <= 1);
  }

  void resizeStretchesBarsAndFocusesRotation_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("larger") << QSize(1000, 900);
    QTest::newRow("smaller") << QSize(640, 480);
    QTest::newRow("wide and low") << QSize(1200, 380);
    QTest::newRow("too low for the bars") << QSize(600, 270);
  }
  void resizeStretchesBarsAndFocusesRotation() {
    QFETCH(QSize, size);
    auto form = ShownForm(FakeScreen(1040, 96));
    QVERIFY(form);
    const Ui::TForm1& ui = form->ui;
    ui.ScrollBar2->setFocus();
    QSignalSpy rotation(ui.ScrollBar1, &QScrollBar::valueChanged);
    QSignalSpy ratio(ui.ScrollBar2, &QScrollBar::valueChanged);
    QSignalSpy radius(ui.ScrollBar3, &QScrollBar::valueChanged);
    const long before = form->RedrawCount();

    form->resize(size);
    QVERIFY(PaintHappens(*form));
    QCOMPARE(form->size(), size);

    for (QScrollBar* bar : {ui.ScrollBar1, ui.ScrollBar2, ui.ScrollBar3}) {
      const int expected = std::max(ui.Panel5->height() - bar->y() - 4, 0);
      QCOMPARE(bar->height(), expected);
      QCOMPARE(bar->y(), 26);
    }
    if (size.height() > 300) QCOMPARE(ui.ScrollBar1->geometry().bottom() + 1, ui.Panel5->height() - 4);
    QCOMPARE(form->focusWidget(), ui.ScrollBar1);
    QVERIFY(rotation.isEmpty() && ratio.isEmpty() && radius.isEmpty());
    // The resize's own redraw; the paint it asks for only shows it.
    QCOMPARE(form->RedrawCount() - before, 1);
    QCOMPARE(QSize(form->core.wbm.Width(), form->core.wbm.Height()), ui.Img->size());
  }

  // The paint box shows the bitmap as it is, also at widths whose rows the
  // bitmap pads (1024 pixels) and at one it does not.
  void paintBoxShowsTheBitmapAtAnyWidth_data() {
    QTest::addColumn<int>("boxWidth");
    QTest::newRow("1024, rows padded") << 1024;
    QTest::newRow("1000") << 1000;
  }
  void paintBoxShowsTheBitmapAtAnyWidth() {
    QFETCH(int, boxWidth);
    auto form = ShownForm(FakeScreen(1040, 96));
    QVERIFY(form);
    const Ui::TForm1& ui = form->ui;
    form->resize(boxWidth + form->width() - ui.Img->width(), 700);
    QVERIFY(PaintHappens(*form));
    QCOMPARE(ui.Img->width(), boxWidth);
    const QImage shown = ui.Img->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown, ViewImage(form->core.wbm));
  }

  // A window too short for the control column: the title block stays at the
  // very bottom and the buttons directly above it, cut off at the top; no
  // panel overlaps another, and a click on whatever part of a button shows
  // reaches that button.
  void shortColumn_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("button");
    // At 96 dpi the title block is 82 high, the buttons' panel 172.
    QTest::newRow("300 high") << QSize(420, 300) << "sbXor";
    QTest::newRow("260 high") << QSize(400, 260) << "sbmode4";
    QTest::newRow("220 high, pattern cut off") << QSize(400, 220) << "sbmode4";
    QTest::newRow("170 high, method cut off") << QSize(400, 170) << "sbXor";
    QTest::newRow("200 x 150") << QSize(200, 150) << "sbBitCopy";
    QTest::newRow("title block only") << QSize(300, 80) << "";
  }
  void shortColumn() {
    QFETCH(QSize, size);
    QFETCH(QString, button);
    auto form = ShownForm(FakeScreen(1040, 96));
    QVERIFY(form);
    const Ui::TForm1& ui = form->ui;
    form->resize(size);
    QVERIFY(PaintHappens(*form));
    QCOMPARE(form->size(), size);

    const QRect column = ui.Panel2->contentsRect();
    QCOMPARE(ui.Panel6->geometry(), QRect(column.left(), column.bottom() + 1 - 82, column.width(), 82));
    QCOMPARE(ui.Panel4->geometry(), QRect(column.left(), ui.Panel6->y() - 172, column.width(), 172));
    QCOMPARE(ui.Panel5->geometry(),
             QRect(column.left(), column.top(), column.width(), std::max(ui.Panel4->y() - column.top(), 0)));
    for (QWidget* a : {static_cast<QWidget*>(ui.Panel4), static_cast<QWidget*>(ui.Panel5)}) {
      for (QWidget* b : {static_cast<QWidget*>(ui.Panel5), static_cast<QWidget*>(ui.Panel6)}) {
        if (a != b) {
          QVERIFY2(a->geometry().intersected(b->geometry()).isEmpty(), qPrintable(a->objectName() + b->objectName()));
        }
      }
    }
    if (button.isEmpty()) {
      QVERIFY(ui.Panel4->geometry().bottom() < column.top());  // wholly cut off
      return;
    }

    // The visible part of the button, in window coordinates; the click goes
    // through the window, which finds the widget under the mouse.
    auto* target = form->findChild<QToolButton*>(button);
    const QRect visible = QRect(target->mapTo(form.get(), QPoint(0, 0)), target->size())
                              .intersected(QRect(ui.Panel2->mapTo(form.get(), column.topLeft()), column.size()));
    QVERIFY2(!visible.isEmpty(), "the button should show in part");
    QCOMPARE(form->childAt(visible.center()), target);
    QSignalSpy clicked(target, &QToolButton::clicked);
    QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, visible.center());
    QCOMPARE(clicked.size(), 1);
    if (button == QLatin1String("sbXor")) QCOMPARE(form->ColorType, 3);
    if (button == QLatin1String("sbmode4")) QCOMPARE(form->mode, 4);
  }

  // At the design size each glyph is the pixel drawing of the resources; at
  // other scale factors it is drawn at the device's resolution in the
  // design's colours only, never enlarged by interpolation.
  void glyphs_data() {
    QTest::addColumn<int>("glyph");
    QTest::addColumn<QString>("resource");
    QTest::newRow("square lattice") << int(Glyph::kSquareLattice) << ":/glyphs/sbmode4.xpm";
    QTest::newRow("hexagonal lattice") << int(Glyph::kHexagonalLattice) << ":/glyphs/sbMode6.xpm";
    QTest::newRow("colour merge") << int(Glyph::kColorMerge) << ":/glyphs/sbColor2.xpm";
    QTest::newRow("exclusive-or") << int(Glyph::kExclusiveOr) << ":/glyphs/sbXor.xpm";
    QTest::newRow("title picture") << int(Glyph::kTitlePicture) << ":/images/image1.xpm";
  }
  void glyphs() {
    QFETCH(int, glyph);
    QFETCH(QString, resource);
    const Glyph g = static_cast<Glyph>(glyph);
    const QImage design = QImage(resource).convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(design.size(), GlyphDesignSize(g));
    const auto image = [g](qreal scale) {
      return GlyphPixmap(g, scale).toImage().convertToFormat(QImage::Format_ARGB32);
    };
    QCOMPARE(image(1.0), design);

    // Every transparent pixel counts as one colour.
    const auto colour = [](QRgb p) { return qAlpha(p) == 0 ? QRgb(0) : p; };
    QSet<QRgb> palette;
    for (int y = 0; y < design.height(); ++y)
      for (int x = 0; x < design.width(); ++x) palette.insert(colour(design.pixel(x, y)));
    for (qreal scale : {1.5, 2.0, 3.0}) {
      const QPixmap pixmap = GlyphPixmap(g, scale);
      QCOMPARE(pixmap.devicePixelRatio(), scale);
      QCOMPARE(pixmap.size(), (QSizeF(design.size()) * scale).toSize());
      const QImage fine = image(scale);
      long sameAsDesign = 0;
      for (int y = 0; y < fine.height(); ++y) {
        for (int x = 0; x < fine.width(); ++x) {
          const QRgb p = fine.pixel(x, y);
          QVERIFY2(palette.contains(colour(p)), qPrintable(QString::number(p, 16)));
          sameAsDesign += p == design.pixel(int(x / scale), int(y / scale));
        }
      }
      // The same drawing, only finer: most pixels agree with the design
      // pixel they lie in, and some do not, where edges are drawn finer.
      const long all = long(fine.width()) * fine.height();
      QVERIFY2(sameAsDesign > all * 8 / 10, qPrintable(QStringLiteral("%1 of %2").arg(sameAsDesign).arg(all)));
      if (scale == 2.0) QVERIFY(sameAsDesign < all);
    }
  }

  // The buttons draw their glyphs at the ratio they are asked for.
  void buttonGlyphsFollowThePixelRatio() {
    TForm1 form(FakeScreen(1040));
    const QPixmap xor2 = form.ui.sbXor->icon().pixmap(QSize(21, 21), 2.0);
    QCOMPARE(xor2.size(), QSize(42, 42));
    QCOMPARE(xor2.toImage().convertToFormat(QImage::Format_ARGB32),
             GlyphPixmap(Glyph::kExclusiveOr, 2.0).toImage().convertToFormat(QImage::Format_ARGB32));
    QCOMPARE(form.ui.sbMode6->icon().pixmap(QSize(24, 22), 1.0).toImage().convertToFormat(QImage::Format_ARGB32),
             QImage(QStringLiteral(":/glyphs/sbMode6.xpm")).convertToFormat(QImage::Format_ARGB32));
  }

  void onlyScrollBarsTakeFocus() {
    TForm1 form(FakeScreen(1040));
    for (QWidget* w : form.findChildren<QWidget*>()) {
      const bool isBar = qobject_cast<QScrollBar*>(w) != nullptr;
      QVERIFY2((w->focusPolicy() != Qt::NoFocus) == isBar, qPrintable(w->objectName()));
    }
  }

  // Tab goes ratio, radius, rotation and round again.
  void tabOrder() {
    auto form = ShownForm();
    QVERIFY(form);
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    const Ui::TForm1& ui = form->ui;
    QCOMPARE(QApplication::focusWidget(), ui.ScrollBar1);
    for (QWidget* next : {static_cast<QWidget*>(ui.ScrollBar2), static_cast<QWidget*>(ui.ScrollBar3),
                          static_cast<QWidget*>(ui.ScrollBar1), static_cast<QWidget*>(ui.ScrollBar2)}) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget(), next);
    }
  }
};

VELMORA_WINDOW_TEST_MAIN(TestFormLayout)
#include "test_form_layout.moc"
