// The window's whole cost of one scroll-bar step: the change handler, the
// redraw and the bitmap reaching the paint box.
#include "tform1.h"

#include <QScrollBar>
#include <QTest>

class WindowBench : public QObject {
  Q_OBJECT

 private slots:
  void scrollStep_data() {
    QTest::addColumn<int>("density");
    QTest::newRow("default 40") << 40;
    QTest::newRow("densest 80") << 80;
  }

  void scrollStep() {
    QFETCH(int, density);
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The paint box at the design size of the picture.
    form.resize(form.width() + 698 - form.ui.Img->width(), form.height() + 621 - form.ui.Img->height());
    QCoreApplication::processEvents();
    form.ui.ScrollBar3->setValue(density);
    QCoreApplication::processEvents();
    QCOMPARE(form.ui.Img->size(), QSize(698, 621));
    int position = 10;
    QBENCHMARK {
      position = position == 10 ? 11 : 10;
      form.ui.ScrollBar1->setValue(position);
      form.ui.Img->repaint();  // the paint that puts the new bitmap on the screen
    }
  }
};

QTEST_MAIN(WindowBench)
#include "window_bench.moc"
