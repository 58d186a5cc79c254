// An exception that escapes an event handler ends in the error box titled
// with the application title, and the window goes on working.
#include "windowtest.h"

#include <QMessageBox>
#include <QTimer>

namespace {

struct ReportLog {
  QStringList texts;
  ReportLog() {
    static_cast<VelmoraApplication*>(qApp)->SetErrorReport(
        [this](const QString& text) { texts << text; });
  }
  ~ReportLog() { static_cast<VelmoraApplication*>(qApp)->SetErrorReport({}); }
};

}  // namespace

class TestApplication : public QObject {
  Q_OBJECT

 private slots:
  void identity() {
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("VelmoraSimulator"));
    QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral("1.2.0.0"));
  }

  void fullStop_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("text");
    QTest::newRow("letter") << "abc" << "abc.";
    QTest::newRow("digit") << "mode 5" << "mode 5.";
    QTest::newRow("full stop") << "done." << "done.";
    QTest::newRow("below the full stop") << "really!" << "really!";
    QTest::newRow("hyphen, just below") << "a-" << "a-";
    QTest::newRow("slash, just above") << "a/" << "a/.";
    QTest::newRow("closing parenthesis") << "(x)" << "(x)";
    QTest::newRow("Japanese") << "クリップボード (x) を開けません" << "クリップボード (x) を開けません.";
    QTest::newRow("Japanese full stop") << "開けません。" << "開けません。.";
    QTest::newRow("empty") << "" << "";
  }
  void fullStop() {
    QFETCH(QString, message);
    QFETCH(QString, text);
    QCOMPARE(VelmoraApplication::ErrorText(message), text);
  }

  // An invalid lattice kind makes the redraw throw inside the click handler.
  void exceptionInHandlerIsReportedAndTheWindowGoesOn() {
    ReportLog log;
    auto form = ShownForm();
    QVERIFY(form);
    form->core.mode = 5;
    QTest::mouseClick(form->ui.sbXor, Qt::LeftButton);
    QCOMPARE(log.texts.size(), 1);
    QVERIFY2(log.texts.front().contains(QLatin1String("5")), qPrintable(log.texts.front()));
    QVERIFY(log.texts.front().endsWith(QLatin1Char('.')));
    // The handler ran up to the redraw, and nothing after the throw.
    QVERIFY(form->ui.sbMetaCopy->isEnabled());

    const long before = form->RedrawCount();
    QTest::mouseClick(form->ui.sbmode4, Qt::LeftButton);
    QCOMPARE(form->RedrawCount() - before, 1);
    QCOMPARE(form->core.mode, 4);
    QTest::keyClick(form->ui.ScrollBar1, Qt::Key_Down);
    QCOMPARE(form->ui.ScrollBar1->value(), 11);
    QCOMPARE(log.texts.size(), 1);
  }

  // A throw in a paint is reported after the paint is over.
  void exceptionInPaintIsReported() {
    ReportLog log;
    auto form = ShownForm();
    QVERIFY(form);
    form->core.mode = 5;
    form->ui.Img->repaint();
    QTRY_COMPARE(log.texts.size(), 1);
    form->core.mode = 6;
    form->ui.Img->repaint();
    QCoreApplication::processEvents();
    QCOMPARE(log.texts.size(), 1);
  }

  void errorBox() {
    auto form = ShownForm();
    QVERIFY(form);
    form->core.mode = 5;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QTimer closer;
    connect(&closer, &QTimer::timeout, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        box->accept();
      }
    });
    closer.start(50);
    // Returns once the box is closed: the box is modal.
    QTest::mouseClick(form->ui.sbXor, Qt::LeftButton);
    closer.stop();
    QCOMPARE(title, QStringLiteral("VelmoraSimulator"));
    QCOMPARE(icon, QMessageBox::Critical);
    QVERIFY2(text.endsWith(QLatin1Char('.')), qPrintable(text));

    form->core.mode = 6;
    const long before = form->RedrawCount();
    QTest::mouseClick(form->ui.sbColor2, Qt::LeftButton);
    QCOMPARE(form->RedrawCount() - before, 1);
  }
};

VELMORA_WINDOW_TEST_MAIN(TestApplication)
#include "test_application.moc"
