// The start state and what every control does: one redraw per change, the
// drawing-method buttons enabling "HiResCopy", the keys of the scroll bars,
// and the hints.
#include "windowtest.h"

#include <QToolTip>

#include <cmath>
#include <iterator>
#include <string_view>

// Lets QVariant hold a Qt::Key, which scrollBarKeys_data() needs for its key column and QFETCH
// needs to read the value back.
Q_DECLARE_METATYPE(Qt::Key)

namespace {

// Finds a button by its object name and gives null when no child has it. The callers use the
// result unchecked, so the names in the data tables must match the form's object names exactly.
QToolButton* Button(TForm1& form, const QString& name) { return form.findChild<QToolButton*>(name); }

}  // namespace

// Each test drives a form of its own from ShownForm() with simulated clicks, keys or value
// changes, then reads the form's fields, its core and RedrawCount(). No test relies on what an
// earlier one left behind. A slot ending in _data fills the table whose rows the slot of the same
// name runs through one by one.
class TestFormInteraction : public QObject {
  Q_OBJECT

 private slots:
  void startState() {
    auto form = ShownForm();
    // QVERIFY leaves the test function when it fails, so the lines below never dereference a null
    // form.
    QVERIFY(form);
    const Ui::TForm1& ui = form->ui;
    // The rotation bar counts half degrees: position 10 is 5 degrees, the pi/36 that theta is
    // compared with below.
    QCOMPARE(ui.ScrollBar1->value(), 10);
    QCOMPARE(ui.ScrollBar2->value(), 0);
    QCOMPARE(ui.ScrollBar3->value(), 40);
    QVERIFY(ui.sbMode6->isChecked() && !ui.sbmode4->isChecked());
    QVERIFY(ui.sbColor2->isChecked() && !ui.sbXor->isChecked());
    QVERIFY(!ui.sbMetaCopy->isEnabled());
    QVERIFY(ui.sbBitCopy->isEnabled());
    QCOMPARE(form->focusWidget(), ui.ScrollBar1);

    const velmora::Velmora& core = form->core;
    const velmora::DrawingParameters& drawn = core.Parameters();
    QCOMPARE(drawn.Num, 4000);
    QCOMPARE(form->mode, 6);
    QCOMPARE(form->ColorType, 2);
    QCOMPARE(form->penMode, velmora::pmMerge);
    QCOMPARE(drawn.kind->mode, 6);
    QCOMPARE(drawn.method->ColorType, 2);
    // Rotation 5 degrees, ratio 1.00, pitch 100 logical units.
    QVERIFY(std::fabs(static_cast<double>(drawn.theta) - M_PI / 36) < 1e-12);
    QCOMPARE(static_cast<double>(drawn.red), 1.0);
    QCOMPARE(drawn.dd, 100);
    QCOMPARE(drawn.rr, 33);
    // The picture on the screen is the paint box's size in device pixels.
    const qreal dpr = ui.Img->devicePixelRatioF();
    // Widget sizes are in logical pixels, so they are multiplied by the pixel ratio and rounded: a
    // box 690 wide at ratio 1.5 needs a bitmap 1035 wide.
    QCOMPARE(core.wbm.Width(), qRound(ui.Img->width() * dpr));
    QCOMPARE(core.wbm.Height(), qRound(ui.Img->height() * dpr));
  }

  // Each row clicks the buttons in order and states the outcome.
  void methodAndPatternButtons_data() {
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<bool>("metaCopyEnabled");
    QTest::addColumn<int>("ColorType");
    QTest::addColumn<int>("penMode");
    QTest::addColumn<int>("mode");
    // QTest insists that a streamed value has exactly its column's type, so the pen modes are
    // turned into int before they go into the rows.
    const int merge = velmora::pmMerge;
    const int xorMode = velmora::pmXor;
    // The rows build on the start state, ColorType 2 and mode 6. Clicking sbXor changes only the
    // method, so mode stays 6 here.
    QTest::newRow("xor") << QStringList{"sbXor"} << true << 3 << xorMode << 6;
    QTest::newRow("xor, merge") << QStringList{"sbXor", "sbColor2"} << false << 2 << merge << 6;
    QTest::newRow("square") << QStringList{"sbmode4"} << false << 2 << merge << 4;
    QTest::newRow("xor, square, hexagonal")
        << QStringList{"sbXor", "sbmode4", "sbMode6"} << true << 3 << xorMode << 6;
    // The second click on sbXor meets a button that is already down; it must neither release it
    // nor skip the redraw.
    QTest::newRow("square, xor, xor") << QStringList{"sbmode4", "sbXor", "sbXor"} << true << 3 << xorMode << 4;
    QTest::newRow("merge while down") << QStringList{"sbColor2"} << false << 2 << merge << 6;
  }
  void methodAndPatternButtons() {
    QFETCH(QStringList, clicks);
    QFETCH(bool, metaCopyEnabled);
    QFETCH(int, ColorType);
    QFETCH(int, penMode);
    QFETCH(int, mode);
    auto form = ShownForm();
    QVERIFY(form);
    for (const QString& name : clicks) {
      const long before = form->RedrawCount();
      QTest::mouseClick(Button(*form, name), Qt::LeftButton);
      // Checked before any paint is waited for: the click's handler has to redraw before
      // mouseClick returns.
      QCOMPARE(form->RedrawCount() - before, 1);
      QVERIFY(PaintHappens(*form));
      // Still 1 after the paint, which must only show the finished picture. A paint that rendered
      // again would make this 2.
      QCOMPARE(form->RedrawCount() - before, 1);
    }
    QCOMPARE(form->ui.sbMetaCopy->isEnabled(), metaCopyEnabled);
    QCOMPARE(form->ColorType, ColorType);
    QCOMPARE(static_cast<int>(form->penMode), penMode);
    QCOMPARE(form->mode, mode);
    QCOMPARE(form->ui.sbXor->isChecked(), ColorType == 3);
    QCOMPARE(form->ui.sbColor2->isChecked(), ColorType == 2);
    QCOMPARE(form->ui.sbmode4->isChecked(), mode == 4);
    QCOMPARE(form->ui.sbMode6->isChecked(), mode == 6);
  }

  // The form offers exactly the rows of the core's tables: one button
  // carries each lattice kind's mode and one each method's ColorType, no
  // button carries any other, and a click draws that very row.
  void buttonsAreExactlyTheTablesRows() {
    auto form = ShownForm();
    QVERIFY(form);
    QMap<int, QToolButton*> kinds, methods;
    for (QToolButton* button : form->findChildren<QToolButton*>()) {
      for (const char* property : {"mode", "ColorType"}) {
        const QVariant code = button->property(property);
        // A button without the property yields an invalid QVariant and is left out. Without this
        // test, toInt() would turn it into a row with code 0.
        if (!code.isValid()) continue;
        // Compared as string_view because == on two char pointers would compare addresses, not
        // text.
        QMap<int, QToolButton*>& rows = std::string_view(property) == "mode" ? kinds : methods;
        // Checked before the insert, since QMap::insert would silently replace the earlier button
        // and hide the repeat.
        QVERIFY2(!rows.contains(code.toInt()), qPrintable(button->objectName() + " repeats a row"));
        rows.insert(code.toInt(), button);
      }
    }
    // Equal counts here, together with the contains() checks in the loops below, rule out both a
    // missing button and one whose code is in no table.
    QCOMPARE(kinds.size(), static_cast<qsizetype>(std::size(velmora::kLatticeKinds)));
    QCOMPARE(methods.size(), static_cast<qsizetype>(std::size(velmora::kDrawingMethods)));
    // Iterates by reference because the address is compared below: the core must point at the
    // table's own row, and a loop copy would have a different address.
    for (const velmora::LatticeKind& kind : velmora::kLatticeKinds) {
      QVERIFY2(kinds.contains(kind.mode), kind.name.data());
      QTest::mouseClick(kinds[kind.mode], Qt::LeftButton);
      QCOMPARE(form->mode, kind.mode);
      QCOMPARE(form->core.Parameters().kind, &kind);
      QVERIFY(kinds[kind.mode]->isChecked());
    }
    for (const velmora::DrawingMethod& method : velmora::kDrawingMethods) {
      QVERIFY2(methods.contains(method.ColorType), method.name.data());
      QTest::mouseClick(methods[method.ColorType], Qt::LeftButton);
      QCOMPARE(form->ColorType, method.ColorType);
      QCOMPARE(form->penMode, method.penMode);
      QCOMPARE(form->core.Parameters().method, &method);
      QCOMPARE(form->ui.sbMetaCopy->isEnabled(), !method.whitensDoubleHoles);
    }
  }

  // A button that is down stays down when clicked, and its handler redraws
  // the same picture again.
  void clickingTheDownButton_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("partner");
    QTest::newRow("hexagonal") << "sbMode6" << "sbmode4";
    QTest::newRow("square") << "sbmode4" << "sbMode6";
    QTest::newRow("colour merge") << "sbColor2" << "sbXor";
    QTest::newRow("exclusive-or") << "sbXor" << "sbColor2";
  }
  void clickingTheDownButton() {
    QFETCH(QString, name);
    QFETCH(QString, partner);
    auto form = ShownForm();
    QVERIFY(form);
    QToolButton* button = Button(*form, name);
    // Brings the button down whatever the start state. sbMode6 and sbColor2 are down already,
    // sbmode4 and sbXor are not; the picture to compare with is taken only after this click.
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(button->isChecked());
    const velmora::TBitmap first = form->core.wbm;
    const long before = form->RedrawCount();

    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(button->isChecked());
    QVERIFY(!Button(*form, partner)->isChecked());
    QCOMPARE(form->RedrawCount() - before, 1);
    QVERIFY(form->core.wbm == first);
  }

  void disabledButtonIgnoresTheMouse() {
    auto form = ShownForm();
    QVERIFY(form);
    // The start state uses colour merge, which leaves sbMetaCopy disabled, so no setup is needed.
    // The spy must exist before the click to record it.
    QSignalSpy clicked(form->ui.sbMetaCopy, &QToolButton::clicked);
    QTest::mouseClick(form->ui.sbMetaCopy, Qt::LeftButton);
    QVERIFY(clicked.isEmpty());
  }

  // The expected values follow from the start positions 10, 0 and 40 and from steps of 1 for both
  // line and page. Each row must move its bar, because the test demands one redraw: Home on
  // ScrollBar2, already at 0, would fail.
  void scrollBarKeys_data() {
    QTest::addColumn<QString>("bar");
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<int>("expected");
    QTest::newRow("rotation End") << "ScrollBar1" << Qt::Key_End << 360;
    QTest::newRow("rotation Home") << "ScrollBar1" << Qt::Key_Home << 0;
    QTest::newRow("rotation Down") << "ScrollBar1" << Qt::Key_Down << 11;
    QTest::newRow("rotation Up") << "ScrollBar1" << Qt::Key_Up << 9;
    QTest::newRow("rotation PageDown") << "ScrollBar1" << Qt::Key_PageDown << 11;
    QTest::newRow("rotation PageUp") << "ScrollBar1" << Qt::Key_PageUp << 9;
    QTest::newRow("ratio End") << "ScrollBar2" << Qt::Key_End << 30;
    QTest::newRow("ratio PageDown") << "ScrollBar2" << Qt::Key_PageDown << 1;
    QTest::newRow("radius Home") << "ScrollBar3" << Qt::Key_Home << 10;
    QTest::newRow("radius End") << "ScrollBar3" << Qt::Key_End << 80;
    QTest::newRow("radius Up") << "ScrollBar3" << Qt::Key_Up << 39;
    // Left and Up point toward Min, Right and Down toward Max.
    QTest::newRow("rotation Left") << "ScrollBar1" << Qt::Key_Left << 9;
    QTest::newRow("rotation Right") << "ScrollBar1" << Qt::Key_Right << 11;
    QTest::newRow("ratio Right") << "ScrollBar2" << Qt::Key_Right << 1;
    QTest::newRow("radius Left") << "ScrollBar3" << Qt::Key_Left << 39;
    QTest::newRow("radius Right") << "ScrollBar3" << Qt::Key_Right << 41;
  }
  // Every key moves to its position with exactly one redraw; pressing it
  // again where it cannot move further redraws nothing.
  void scrollBarKeys() {
    QFETCH(QString, bar);
    QFETCH(Qt::Key, key);
    QFETCH(int, expected);
    auto form = ShownForm();
    QVERIFY(form);
    auto* scrollBar = form->findChild<QScrollBar*>(bar);
    scrollBar->setFocus();
    const long before = form->RedrawCount();
    QTest::keyClick(scrollBar, key);
    QCOMPARE(scrollBar->value(), expected);
    QCOMPARE(form->RedrawCount() - before, 1);
    QVERIFY(PaintHappens(*form));
    QCOMPARE(form->RedrawCount() - before, 1);

    if (key == Qt::Key_End || key == Qt::Key_Home) {
      QTest::keyClick(scrollBar, key);
      // Delivers pending events first, so that a redraw put off until later would also be counted.
      QCoreApplication::processEvents();
      QCOMPARE(scrollBar->value(), expected);
      QCOMPARE(form->RedrawCount() - before, 1);
    }
  }

  // The redraw reads the bar positions and the buttons' state: a change of
  // rotation changes the picture, going back restores it exactly.
  void redrawFollowsTheControls() {
    auto form = ShownForm();
    QVERIFY(form);
    const velmora::TBitmap start = form->core.wbm;
    // setValue() must redraw before it returns, as the bitmap is compared straight away. Position
    // 11 is 5.5 degrees, or 11 * pi / 360.
    form->ui.ScrollBar1->setValue(11);
    QVERIFY(!(form->core.wbm == start));
    QVERIFY(std::fabs(static_cast<double>(form->core.Parameters().theta) - 11 * M_PI / 360) < 1e-12);
    form->ui.ScrollBar1->setValue(10);
    QVERIFY(form->core.wbm == start);
  }

  // A paint that no handler asked for renders afresh.
  void unrequestedPaintRedraws() {
    auto form = ShownForm();
    QVERIFY(form);
    const long before = form->RedrawCount();
    // repaint() paints at once, whereas update() would only schedule it, so the count can be read
    // on the next line.
    form->ui.Img->repaint();
    QCOMPARE(form->RedrawCount() - before, 1);
  }

  void hintOnDisabledCopyButton_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("hint");
    QTest::newRow("HiResCopy, disabled") << "sbMetaCopy" << "メタファイルでコピー";
    QTest::newRow("BitmapCopy") << "sbBitCopy" << "ビットマップコピー";
  }
  void hintOnDisabledCopyButton() {
    QFETCH(QString, name);
    QFETCH(QString, hint);
    auto form = ShownForm();
    QVERIFY(form);
    // Qt by default shows tool tips only in an active window, so the mouse moves have to wait for
    // activation.
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    QToolTip::hideText();
    QToolButton* button = Button(*form, name);
    // Starts over the paint box so that the next move really enters the button, even if the mouse
    // was there before.
    QTest::mouseMove(form->ui.Img);
    QTest::mouseMove(button);
    // The tip appears only after Qt's wake-up delay, so its visibility is polled.
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), hint);
    // The mouse stays where it is: the tip has to vanish by itself within 10 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!QToolTip::isVisible(), 10000);
  }
};

VELMORA_WINDOW_TEST_MAIN(TestFormInteraction)
#include "test_form_interaction.moc"
