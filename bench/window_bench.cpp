// The window's whole cost of one scroll-bar step: the change handler, the
// redraw and the bitmap reaching the paint box; and of the two copy buttons,
// from the click to the clipboard holding every form.
#include "tform1.h"

#include <QScrollBar>
#include <QTest>

namespace {

// A form showing the picture at the design size of the paint box.
void ShowAtDesignSize(TForm1& form, int density) {
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  form.resize(form.width() + 698 - form.ui.Img->width(), form.height() + 621 - form.ui.Img->height());
  QCoreApplication::processEvents();
  form.ui.ScrollBar3->setValue(density);
  QCoreApplication::processEvents();
  QCOMPARE(form.ui.Img->size(), QSize(698, 621));
}

}  // namespace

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
    ShowAtDesignSize(form, density);
    if (QTest::currentTestFailed()) return;
    int position = 10;
    QBENCHMARK {
      position = position == 10 ? 11 : 10;
      form.ui.ScrollBar1->setValue(position);
      form.ui.Img->repaint();  // the paint that puts the new bitmap on the screen
    }
  }

  // HiResCopy in exclusive-or: the EMF, the SVG and the PNG of the picture.
  void hiResCopy_data() { scrollStep_data(); }
  void hiResCopy() {
    QFETCH(int, density);
    TForm1 form;
    ShowAtDesignSize(form, density);
    if (QTest::currentTestFailed()) return;
    QTest::mouseClick(form.ui.sbXor, Qt::LeftButton);
    QBENCHMARK { form.sbMetaCopyClick(form.ui.sbMetaCopy); }
  }

  void bitmapCopy_data() { scrollStep_data(); }
  void bitmapCopy() {
    QFETCH(int, density);
    TForm1 form;
    ShowAtDesignSize(form, density);
    if (QTest::currentTestFailed()) return;
    QBENCHMARK { form.sbBitCopyClick(form.ui.sbBitCopy); }
  }
};

QTEST_MAIN(WindowBench)
#include "window_bench.moc"
