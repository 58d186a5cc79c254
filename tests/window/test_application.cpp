// An exception that escapes an event handler ends in the error box titled
// with the application title, and the window goes on working.
#include "windowtest.h"

#include "base/error.h"
#include "errormessage.h"

#include <QFile>
#include <QMessageBox>
#include <QTemporaryFile>
#include <QTimer>

#include <unistd.h>

#include <cerrno>
#include <functional>
#include <new>
#include <stdexcept>
#include <system_error>

namespace {

struct ReportLog {
  QStringList texts;
  ReportLog() {
    static_cast<VelmoraApplication*>(qApp)->SetErrorReport(
        [this](const QString& text) { texts << text; });
  }
  ~ReportLog() { static_cast<VelmoraApplication*>(qApp)->SetErrorReport({}); }
};

// Sends what is written to stderr to a file while it lives.
struct StderrCapture {
  QTemporaryFile file;
  int saved = -1;
  StderrCapture() {
    if (!file.open()) return;
    std::fflush(stderr);
    saved = ::dup(STDERR_FILENO);
    ::dup2(file.handle(), STDERR_FILENO);
  }
  QString Text() {
    std::fflush(stderr);
    QFile read(file.fileName());
    return read.open(QIODevice::ReadOnly) ? QString::fromUtf8(read.readAll()) : QString();
  }
  ~StderrCapture() {
    if (saved < 0) return;
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
  }
};

}  // namespace

Q_DECLARE_METATYPE(std::function<void(TForm1&)>)
Q_DECLARE_METATYPE(std::exception_ptr)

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
    QTest::newRow("Japanese") << "クリップボード (x) を開けません" << "クリップボード (x) を開けません。";
    QTest::newRow("Japanese full stop") << "開けません。" << "開けません。";
    QTest::newRow("kanji") << "計算結果が整数の範囲を超えた範囲" << "計算結果が整数の範囲を超えた範囲。";
    QTest::newRow("katakana") << "メタファイル" << "メタファイル。";
    QTest::newRow("full-width parenthesis") << "（所有権を得られません）" << "（所有権を得られません）。";
    QTest::newRow("Japanese question") << "よろしいですか？" << "よろしいですか？";
    QTest::newRow("Latin after Japanese") << "SVG を作れません: abc" << "SVG を作れません: abc.";
    QTest::newRow("digit after Japanese") << "システム エラー 5" << "システム エラー 5.";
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
    form->mode = 5;
    QTest::mouseClick(form->ui.sbXor, Qt::LeftButton);
    QCOMPARE(log.texts.size(), 1);
    QCOMPARE(log.texts.front(), QStringLiteral("パターンの種類 5 は 4 でも 6 でもありません。"));
    // The handler ran up to the redraw, and nothing after the throw.
    QVERIFY(form->ui.sbMetaCopy->isEnabled());

    const long before = form->RedrawCount();
    QTest::mouseClick(form->ui.sbmode4, Qt::LeftButton);
    QCOMPARE(form->RedrawCount() - before, 1);
    QCOMPARE(form->mode, 4);
    QTest::keyClick(form->ui.ScrollBar1, Qt::Key_Down);
    QCOMPARE(form->ui.ScrollBar1->value(), 11);
    QCOMPARE(log.texts.size(), 1);
  }

  // A throw in a paint is reported after the paint is over.
  void exceptionInPaintIsReported() {
    ReportLog log;
    auto form = ShownForm();
    QVERIFY(form);
    form->mode = 5;
    form->ui.Img->repaint();
    QTRY_COMPARE(log.texts.size(), 1);
    form->mode = 6;
    form->ui.Img->repaint();
    QCoreApplication::processEvents();
    QCOMPARE(log.texts.size(), 1);
  }

  // The core's errors reach the box in Japanese, worded from their kind and
  // numbers; the window's own messages pass as they are.
  void japaneseMessages_data() {
    QTest::addColumn<std::exception_ptr>("error");
    QTest::addColumn<QString>("message");
    using velmora::Error;
    using velmora::ErrorKind;
    const auto row = [](const char* name, auto e, const char* message) {
      QTest::newRow(name) << std::make_exception_ptr(e) << QString::fromUtf8(message);
    };
    row("bitmap too large",
        Error<std::invalid_argument>(ErrorKind::kBitmapSize, "bitmap size", {40000, 10, 32768}),
        "40000 × 10 ピクセルのビットマップは作れません。一辺は 0 から 32768 ピクセルまでです");
    row("bitmap memory", Error<std::runtime_error>(ErrorKind::kBitmapMemory, "not enough memory", {900, 700}),
        "900 × 700 ピクセルのビットマップに必要なメモリが足りません");
    row("lattice kind", Error<std::invalid_argument>(ErrorKind::kLatticeKind, "mode 5", {5}),
        "パターンの種類 5 は 4 でも 6 でもありません");
    row("position", Error<std::invalid_argument>(ErrorKind::kPosition, "density", {2, 81, 10, 80}),
        "半径のスクロール バーの位置 81 が範囲 10..80 の外にあります");
    row("EMF", Error<std::runtime_error>(ErrorKind::kEmf, "EMF: libUEMF cannot finish the stream"),
        "メタファイルを作れません");
    row("out of memory", std::bad_alloc(), "メモリが足りません");
    row("no thread",
        std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "thread"),
        "リソースが一時的に不足しています");
    row("window's own", std::runtime_error("クリップボード (x) を開けません"), "クリップボード (x) を開けません");
  }
  void japaneseMessages() {
    QFETCH(std::exception_ptr, error);
    QFETCH(QString, message);
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      QCOMPARE(ErrorMessage(e), message);
    }
  }

  // A handler's exception ends in the report where the handler runs; it
  // never leaves the signal that ran the handler, so a direct click or
  // setValue returns normally.
  void handlerExceptionStaysInTheHandler_data() {
    using Act = std::function<void(TForm1&)>;
    QTest::addColumn<Act>("act");
    // The redraw fails on an invalid lattice kind; the copy on a platform
    // without a clipboard.
    QTest::newRow("method button") << Act([](TForm1& f) { f.ui.sbXor->click(); });
    QTest::newRow("rotation bar") << Act([](TForm1& f) { f.ui.ScrollBar1->setValue(30); });
    QTest::newRow("ratio bar") << Act([](TForm1& f) { f.ui.ScrollBar2->setValue(7); });
    QTest::newRow("bitmap copy") << Act([](TForm1& f) { f.ui.sbBitCopy->click(); });
  }
  void handlerExceptionStaysInTheHandler() {
    QFETCH(std::function<void(TForm1&)>, act);
    ReportLog log;
    auto form = ShownForm(FakeScreen(1040), SystemClipboard([] { return static_cast<QClipboard*>(nullptr); }));
    QVERIFY(form);
    form->mode = 5;
    bool returned = false;
    try {
      act(*form);
      returned = true;
    } catch (...) {
    }
    QVERIFY(returned);
    QCOMPARE(log.texts.size(), 1);
  }

  // Showing the report fails, as building the box does when memory runs
  // short: the message goes to stderr, and the program goes on.
  void failingReportGoesToStderr() {
    int attempts = 0;
    struct ThrowingReport {
      explicit ThrowingReport(int& attempts) {
        static_cast<VelmoraApplication*>(qApp)->SetErrorReport([&attempts](const QString&) {
          ++attempts;
          throw std::bad_alloc();
        });
      }
      ~ThrowingReport() { static_cast<VelmoraApplication*>(qApp)->SetErrorReport({}); }
    } throwing(attempts);
    auto form = ShownForm();
    QVERIFY(form);
    QString written;
    {
      StderrCapture capture;
      form->mode = 5;
      form->ui.sbXor->click();
      // From a paint too, where the report waits until the paint is over.
      {
        const QSignalBlocker quiet(form->ui.ScrollBar1);
        form->ui.ScrollBar1->setValue(20);
      }
      form->ui.Img->repaint();
      QTRY_COMPARE(attempts, 2);
      written = capture.Text();
    }
    QCOMPARE(written.count(QStringLiteral("VelmoraSimulator: パターンの種類 5 は 4 でも 6 でもありません。\n")), 2);

    form->mode = 6;
    const long before = form->RedrawCount();
    form->ui.sbmode4->click();
    QCOMPARE(form->RedrawCount() - before, 1);
    QCOMPARE(form->mode, 4);
  }

  void errorBox() {
    auto form = ShownForm();
    QVERIFY(form);
    form->mode = 5;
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
    QVERIFY2(text.endsWith(QChar(u'\u3002')), qPrintable(text));  // 。

    form->mode = 6;
    const long before = form->RedrawCount();
    QTest::mouseClick(form->ui.sbColor2, Qt::LeftButton);
    QCOMPARE(form->RedrawCount() - before, 1);
  }
};

VELMORA_WINDOW_TEST_MAIN(TestApplication)
#include "test_application.moc"
