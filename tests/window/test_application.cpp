// An exception that escapes an event handler ends in the error box titled
// with the application title, and the window goes on working.
#include "windowtest.h"

#include "base/error.h"
#include "clipboard.h"
#include "errormessage.h"
#include "messages.h"

#include <QFile>
#include <QMessageBox>
#include <QTemporaryFile>
#include <QTimer>

#include <unistd.h>

#include <cerrno>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

namespace {

// Puts error texts in a list instead of a box while it lives. The installed function holds this
// object's address, so the log must stay where it is until its destructor takes the function out.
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
  // Stays -1 when the file could not be opened; the destructor then has nothing to restore.
  int saved = -1;
  StderrCapture() {
    if (!file.open()) return;
    // Flushed before the switch, so that text buffered earlier still goes to the real stderr and
    // not into the file.
    std::fflush(stderr);
    // dup2 closes what descriptor 2 refers to, so a duplicate has to be kept first to give stderr
    // back later.
    saved = ::dup(STDERR_FILENO);
    ::dup2(file.handle(), STDERR_FILENO);
  }
  QString Text() {
    std::fflush(stderr);
    // Opened a second time by name to get a read position of its own. The redirected stderr shares
    // its offset with the first handle, and reading there would move the place of the next write.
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

// The data tables store their values by metatype. The declarations have to stand outside any
// namespace and ahead of the first addColumn or QFETCH that uses the types.
Q_DECLARE_METATYPE(std::function<void(TForm1&)>)
Q_DECLARE_METATYPE(std::exception_ptr)

class TestApplication : public QObject {
  Q_OBJECT

 private slots:
  void identity() {
    // The same name is expected as the box's title in errorBox() and at the head of the stderr
    // line in failingReportGoesToStderr().
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("VelmoraSimulator"));
    QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral("1.2.0.0"));
  }

  // The last character alone decides. In ASCII, one above '.' (0x2E) gets a full stop and the
  // others are left as they are; after Japanese text the stop is 。 instead.
  void fullStop_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("text");
    QTest::newRow("letter") << "abc" << "abc.";
    QTest::newRow("digit") << "mode 5" << "mode 5.";
    QTest::newRow("full stop") << "done." << "done.";
    QTest::newRow("below the full stop") << "really!" << "really!";
    // The hyphen is 0x2D and the slash 0x2F, so with "done." these rows pin both sides of the
    // limit at 0x2E.
    QTest::newRow("hyphen, just below") << "a-" << "a-";
    QTest::newRow("slash, just above") << "a/" << "a/.";
    QTest::newRow("closing parenthesis") << "(x)" << "(x)";
    QTest::newRow("Japanese") << "クリップボード (x) を開けません" << "クリップボード (x) を開けません。";
    QTest::newRow("Japanese full stop") << "開けません。" << "開けません。";
    QTest::newRow("kanji") << "計算結果が整数の範囲を超えた範囲" << "計算結果が整数の範囲を超えた範囲。";
    QTest::newRow("katakana") << "メタファイル" << "メタファイル。";
    // The full-width parenthesis takes a stop, although the ASCII one above does not.
    QTest::newRow("full-width parenthesis") << "（所有権を得られません）" << "（所有権を得られません）。";
    QTest::newRow("Japanese question") << "よろしいですか？" << "よろしいですか？";
    // The Japanese earlier in the text does not count: the last character is a Latin letter, so
    // the stop is the ASCII one.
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
    // Setting the field draws nothing by itself; the redraw started by the click below is the
    // first to meet the 5.
    form->mode = 5;
    QTest::mouseClick(form->ui.sbXor, Qt::LeftButton);
    QCOMPARE(log.texts.size(), 1);
    QCOMPARE(log.texts.front(), QStringLiteral("パターンの種類 5 は 4 でも 6 でもありません。"));
    // The handler ran up to the redraw, and nothing after the throw.
    QVERIFY(form->ui.sbMetaCopy->isEnabled());

    // Counted after the failed click, so the difference is 1 whether or not the redraw that threw
    // was counted.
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
    // The report comes later than repaint() returns, so the check has to run the event loop and
    // wait for it.
    QTRY_COMPARE(log.texts.size(), 1);
    form->mode = 6;
    form->ui.Img->repaint();
    // Gives a late report the chance to arrive; without this the count could still be 1 merely
    // because nothing had been delivered yet.
    QCoreApplication::processEvents();
    QCOMPARE(log.texts.size(), 1);
  }

  // The core's errors reach the box in the user's language, worded from
  // their kind and numbers; the window's own messages pass as they are.
  void messagesInBothLanguages_data() {
    // An exception_ptr lets one column hold exceptions of different classes, and rethrowing it
    // brings back the exact class.
    QTest::addColumn<std::exception_ptr>("error");
    QTest::addColumn<QString>("japanese");
    QTest::addColumn<QString>("english");
    using velmora::Error;
    using velmora::ErrorKind;
    // The exception is taken by its own type through auto. A std::exception parameter would slice
    // it, and the kind and numbers would be lost before make_exception_ptr copied it.
    const auto row = [](const char* name, auto e, const char* japanese, const char* english) {
      QTest::newRow(name) << std::make_exception_ptr(e) << QString::fromUtf8(japanese) << QString::fromUtf8(english);
    };
    // The numbers are width, height and the longest side allowed. The text "bitmap size" appears
    // in neither expected message.
    row("bitmap too large",
        Error<std::invalid_argument>(ErrorKind::kBitmapSize, "bitmap size", {40000, 10, 32768}),
        "40000 × 10 ピクセルのビットマップは作れません。一辺は 0 から 32768 ピクセルまでです",
        "a bitmap of 40000 × 10 pixels cannot be made; a side is 0 to 32768 pixels");
    row("bitmap memory", Error<std::runtime_error>(ErrorKind::kBitmapMemory, "not enough memory", {900, 700}),
        "900 × 700 ピクセルのビットマップに必要なメモリが足りません",
        "not enough memory for a bitmap of 900 × 700 pixels");
    row("lattice kind", Error<std::invalid_argument>(ErrorKind::kLatticeKind, "mode 5", {5}),
        "パターンの種類 5 は 4 でも 6 でもありません", "lattice kind 5 is not 4 or 6");
    row("drawing method", Error<std::invalid_argument>(ErrorKind::kColorType, "ColorType 9", {9}),
        "描画方法 9 は 2 でも 3 でもありません", "drawing method 9 is not 2 or 3");
    // The numbers are the bar, its position, and the lowest and highest position allowed: bar 2 is
    // worded as the density bar and, in the next row, bar 0 as the rotation bar.
    row("position", Error<std::invalid_argument>(ErrorKind::kPosition, "density", {2, 81, 10, 80}),
        "半径のスクロール バーの位置 81 が範囲 10..80 の外にあります",
        "the density scroll bar's position 81 is outside 10..80");
    row("rotation position", Error<std::invalid_argument>(ErrorKind::kPosition, "rotation", {0, -1, 0, 360}),
        "回転のスクロール バーの位置 -1 が範囲 0..360 の外にあります",
        "the rotation scroll bar's position -1 is outside 0..360");
    row("EMF", Error<std::runtime_error>(ErrorKind::kEmf, "EMF: libUEMF cannot finish the stream"),
        "メタファイルを作れません", "the metafile cannot be made");
    row("out of memory", std::bad_alloc(), "メモリが足りません", "out of memory");
    row("no thread",
        std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "thread"),
        "リソースが一時的に不足しています", "a resource is temporarily short");
    // An error code without wording of its own is shown by number; io_error is EIO, which is 5 on
    // Linux.
    row("other system error", std::system_error(std::make_error_code(std::errc::io_error), "read"),
        "システム エラー 5 が発生しました", "system error 5");
    row("clipboard",
        ClipboardError(QString::fromStdString(messages::Text(messages::Id::kClipboardOwnership))),
        "クリップボード (所有権を得られません) を開けません", "cannot open the clipboard (cannot become its owner)");
  }
  void messagesInBothLanguages() {
    QFETCH(std::exception_ptr, error);
    QFETCH(QString, japanese);
    QFETCH(QString, english);
    // A failing QCOMPARE returns from the function at once, so a destructor puts Japanese back.
    // Other tests here compare Japanese texts and would fail after a leftover English.
    const struct Restore {
      ~Restore() { messages::SetLanguage(messages::Language::kJapanese); }
    } restore;
    for (const auto& [language, message] :
         {std::pair(messages::Language::kJapanese, japanese), std::pair(messages::Language::kEnglish, english)}) {
      messages::SetLanguage(language);
      // The clipboard's error is worded when it is thrown.
      std::exception_ptr thrown = error;
      // The exception in the table keeps the wording of the language in force when the row was
      // made. It is made anew after SetLanguage, or one of the two passes would compare the wrong
      // language inside the parentheses.
      if (QByteArray(QTest::currentDataTag()) == "clipboard") {
        thrown = std::make_exception_ptr(
            ClipboardError(QString::fromStdString(messages::Text(messages::Id::kClipboardOwnership))));
      }
      try {
        std::rethrow_exception(thrown);
      } catch (const std::exception& e) {
        // The expected texts have no final stop, while the lattice message in the report log ends
        // in 。, so the stop is no part of what ErrorMessage returns.
        QCOMPARE(ErrorMessage(e), message);
      }
    }
  }

  // The language as gettext chooses it: LC_ALL over LC_MESSAGES over LANG,
  // LANGUAGE over all three unless the locale is C; Japanese for ja*.
  void languageFromEnvironment_data() {
    QTest::addColumn<QByteArray>("lcAll");
    QTest::addColumn<QByteArray>("lcMessages");
    QTest::addColumn<QByteArray>("lang");
    QTest::addColumn<QByteArray>("language");
    QTest::addColumn<bool>("japanese");
    // A null QByteArray stands for a variable that is not set.
    QTest::newRow("nothing set") << QByteArray() << QByteArray() << QByteArray() << QByteArray() << false;
    QTest::newRow("LANG=C") << QByteArray() << QByteArray() << QByteArray("C") << QByteArray() << false;
    QTest::newRow("LANG=ja_JP.UTF-8") << QByteArray() << QByteArray() << QByteArray("ja_JP.UTF-8") << QByteArray()
                                      << true;
    QTest::newRow("LANG=ja") << QByteArray() << QByteArray() << QByteArray("ja") << QByteArray() << true;
    QTest::newRow("LANG=en_GB.UTF-8") << QByteArray() << QByteArray() << QByteArray("en_GB.UTF-8") << QByteArray()
                                      << false;
    QTest::newRow("LANG=de_DE") << QByteArray() << QByteArray() << QByteArray("de_DE") << QByteArray() << false;
    QTest::newRow("LC_MESSAGES over LANG") << QByteArray() << QByteArray("ja_JP.UTF-8") << QByteArray("en_US.UTF-8")
                                           << QByteArray() << true;
    QTest::newRow("LC_ALL over LC_MESSAGES") << QByteArray("C") << QByteArray("ja_JP.UTF-8")
                                             << QByteArray("ja_JP.UTF-8") << QByteArray() << false;
    // QByteArray("") is empty but not null, so LC_ALL arrives as an empty string and LANG still
    // decides.
    QTest::newRow("empty LC_ALL is unset") << QByteArray("") << QByteArray() << QByteArray("ja_JP.UTF-8")
                                           << QByteArray() << true;
    QTest::newRow("LANGUAGE over LANG") << QByteArray() << QByteArray() << QByteArray("en_US.UTF-8")
                                        << QByteArray("ja:en") << true;
    // Only the order in LANGUAGE differs from a Japanese result: "en:ja" starts with en, which
    // also beats the Japanese LANG.
    QTest::newRow("LANGUAGE's first entry") << QByteArray() << QByteArray() << QByteArray("ja_JP.UTF-8")
                                            << QByteArray("en:ja") << false;
    QTest::newRow("LANGUAGE not under C") << QByteArray() << QByteArray() << QByteArray("C") << QByteArray("ja")
                                          << false;
    QTest::newRow("LANGUAGE not under C.UTF-8") << QByteArray() << QByteArray() << QByteArray("C.UTF-8")
                                                << QByteArray("ja") << false;
  }
  void languageFromEnvironment() {
    QFETCH(QByteArray, lcAll);
    QFETCH(QByteArray, lcMessages);
    QFETCH(QByteArray, lang);
    QFETCH(QByteArray, language);
    QFETCH(bool, japanese);
    // constData() of a null QByteArray points to an empty string, so unset has to be turned into
    // nullptr here. The pointers are good as long as the fetched arrays live.
    const auto value = [](const QByteArray& v) { return v.isNull() ? nullptr : v.constData(); };
    QCOMPARE(velmora::LanguageFromEnvironment(value(lcAll), value(lcMessages), value(lang), value(language)) ==
                 messages::Language::kJapanese,
             japanese);
  }

  // A translation keeps every value its sentence takes, and no message is
  // left empty in either language.
  void everyMessageTakesTheSameValuesInBothLanguages() {
    // Relies on the ids running from 0 without gaps and on kCount being the last; an id added
    // before kCount is then covered too.
    for (int i = 0; i < static_cast<int>(messages::Id::kCount); ++i) {
      const auto id = static_cast<messages::Id>(i);
      const std::initializer_list<std::string> values = {"<1>", "<2>", "<3>", "<4>"};
      const std::string japanese = messages::Text(messages::Language::kJapanese, id, values);
      const std::string english = messages::Text(messages::Language::kEnglish, id, values);
      QVERIFY2(!japanese.empty() && !english.empty(), qPrintable(QString::number(i)));
      for (const char* value : {"<1>", "<2>", "<3>", "<4>"}) {
        // Compares whether each value appears, not where, so a translation may put the values in
        // another order.
        QVERIFY2((japanese.find(value) == std::string::npos) == (english.find(value) == std::string::npos),
                 qPrintable(QString::fromStdString(japanese + " / " + english)));
      }
      // A '%' still in the text counts as a place that no value filled, so a message cannot hold a
      // literal percent sign either.
      QVERIFY2(japanese.find('%') == std::string::npos && english.find('%') == std::string::npos,
               qPrintable(QString::fromStdString(japanese + " / " + english)));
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
    // A scroll bar signals only a change of value, so 30 here and 7 below must differ from the
    // positions the bars start at, or no handler would run.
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
    // Set only if act comes back normally. The catch turns an escaped exception into a failed
    // check, and the count of one report shows that the handler did throw.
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
    // Declared before the object that installs the report, so the counter outlives the function
    // that refers to it.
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
        // With its signals blocked the bar moves without running its handler, which would fail on
        // mode 5 as well and add a third attempt.
        const QSignalBlocker quiet(form->ui.ScrollBar1);
        form->ui.ScrollBar1->setValue(20);
      }
      form->ui.Img->repaint();
      // One attempt comes from the click and one from the paint. The wait keeps the capture open
      // until the paint's late report has been written.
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

  // No report function is installed here, so the real box opens. It runs its own event loop inside
  // mouseClick, and only a timer firing in that loop can read the box and close it.
  void errorBox() {
    auto form = ShownForm();
    QVERIFY(form);
    form->mode = 5;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QTimer closer;
    connect(&closer, &QTimer::timeout, [&] {
      // The timer repeats: a tick that finds no message box does nothing, and a later one tries
      // again. The values are copied before accept() lets the box go.
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        box->accept();
      }
    });
    // Has to run before the click, which does not return while the box is open.
    closer.start(50);
    // Returns once the box is closed: the box is modal.
    QTest::mouseClick(form->ui.sbXor, Qt::LeftButton);
    closer.stop();
    // Had no box appeared, the title would still be empty and fail here.
    QCOMPARE(title, QStringLiteral("VelmoraSimulator"));
    QCOMPARE(icon, QMessageBox::Critical);
    QVERIFY2(text.endsWith(QChar(u'\u3002')), qPrintable(text));  // 。

    form->mode = 6;
    const long before = form->RedrawCount();
    QTest::mouseClick(form->ui.sbColor2, Qt::LeftButton);
    QCOMPARE(form->RedrawCount() - before, 1);
  }
};

// The test class is defined in a .cpp file, so moc's output for it is included at the end, after
// the class it needs to see.
VELMORA_WINDOW_TEST_MAIN(TestApplication)
#include "test_application.moc"
