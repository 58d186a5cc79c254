// The real program under a real X11 window manager: Xvfb with a 1920 x 1080
// screen and the window manager VELMORA_TEST_WM names (openbox when unset),
// both started here. openbox tells the frame before the window is mapped;
// fluxbox tells it only after, and places a new window where it likes. The window's frame is measured from
// the window manager's own records (_NET_FRAME_EXTENTS and the client's place
// on the screen), the title bar is looked at on a screenshot, and a button is
// clicked in a window too short for the whole control column. Everything
// started here is stopped here, also on failure.
#include "xsession.h"

#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;

struct Margins {
  int left = 0, right = 0, top = 0, bottom = 0;
};

}  // namespace

class TestWindowManager : public QObject {
  Q_OBJECT

 private:
  QString wm_;
  QTemporaryDir home_;  // the window manager's settings, not the user's
  QProcess manager_;
  QProcess app_;
  // Destroyed first, so it stops what it started while that still exists.
  XSession x_;
  QString window_;

  QByteArray Run(const QString& program, const QStringList& args, int timeoutMs = 20000) {
    return x_.Run(program, args, timeoutMs);
  }
  QImage Screenshot() { return x_.Screenshot(); }

  // The client area on the screen, as the X server has it.
  QRect Client() { return x_.WindowRect(window_); }

  // The frame the window manager put around the client: left, right, top, bottom.
  Margins Frame() {
    const QString prop =
        QString::fromLatin1(Run(QStringLiteral("xprop"), {"-id", window_, "_NET_FRAME_EXTENTS"}));
    const QStringList parts = prop.section(QLatin1Char('='), 1).split(QLatin1Char(','));
    if (parts.size() != 4) return {-1, -1, -1, -1};
    return {parts[0].trimmed().toInt(), parts[1].trimmed().toInt(), parts[2].trimmed().toInt(),
            parts[3].trimmed().toInt()};
  }

  QImage WaitForPicture(const std::function<bool(const QImage&)>& condition) {
    return x_.WaitForScreen(condition);
  }

 private slots:
  void initTestCase() {
    wm_ = qEnvironmentVariable("VELMORA_TEST_WM", QStringLiteral("openbox"));
    QVERIFY(XSession::HaveTools({"Xvfb", wm_, "xdotool", "xwininfo", "xprop", "import"}));
    QVERIFY(home_.isValid());
    QVERIFY(x_.Start(201, 300, QSize(kScreenWidth, kScreenHeight)));
    QProcessEnvironment home;
    home.insert(QStringLiteral("HOME"), home_.path());
    QVERIFY(x_.Launch(manager_, wm_, {}, home));
    // The window manager is ready once it announces what it supports; one
    // that gave up says why.
    QTRY_VERIFY2_WITH_TIMEOUT(
        manager_.state() == QProcess::Running &&
            Run(QStringLiteral("xprop"), {"-root", "_NET_SUPPORTED"}).contains("_NET_FRAME_EXTENTS"),
        qPrintable(QStringLiteral("%1 %2: %3")
                       .arg(wm_,
                            manager_.state() == QProcess::Running ? QStringLiteral("running")
                                                                   : QStringLiteral("ended"),
                            QString::fromLocal8Bit(manager_.readAllStandardError()))),
        20000);

    QVERIFY(x_.Launch(app_, QStringLiteral(VELMORA_SIMULATOR)));
    const QByteArray id = Run(QStringLiteral("xdotool"),
                              {"search", "--sync", "--onlyvisible", "--name", "^Velmora Simulator$"}, 30000)
                              .trimmed();
    QVERIFY2(!id.isEmpty(), "the window did not appear");
    window_ = QString::fromLatin1(id.split('\n').first());
  }

  // Height, Top and Left are those of the outer window: 800 high with the
  // title bar, its top edge at the top of the screen, centred.
  void frameAtTheTopCentredAndCounted() {
    QTRY_VERIFY_WITH_TIMEOUT(Frame().top > 0, 10000);
    const Margins frame = Frame();
    const auto outerNow = [&] {
      const QRect c = Client();
      return QRect(c.x() - frame.left, c.y() - frame.top, c.width() + frame.left + frame.right,
                   c.height() + frame.top + frame.bottom);
    };
    // A window manager that tells the frame late gets the window set right
    // once it is mapped: the window may take a moment to come to its place.
    QTRY_VERIFY2_WITH_TIMEOUT(outerNow().height() == 800 && outerNow().top() == 0,
                              qPrintable(QStringLiteral("outer %1,%2 %3x%4")
                                             .arg(outerNow().x())
                                             .arg(outerNow().y())
                                             .arg(outerNow().width())
                                             .arg(outerNow().height())),
                              5000);
    const QRect client = Client();
    const QRect outer = outerNow();
    qInfo("%s: frame %d, %d, %d, %d; client %d,%d %dx%d; outer %d,%d %dx%d", qPrintable(wm_), frame.left, frame.right, frame.top,
          frame.bottom, client.x(), client.y(), client.width(), client.height(), outer.x(), outer.y(),
          outer.width(), outer.height());
    QCOMPARE(outer.top(), 0);
    QCOMPARE(outer.height(), 800);
    QCOMPARE(client.width(), client.height() + 100);
    QCOMPARE(outer.left(), (kScreenWidth - outer.width()) / 2);

    // The title bar is on the screen: the band above the client is the
    // window manager's, not the black of the empty screen.
    const QImage shot = Screenshot();
    QVERIFY(!shot.isNull());
    const QRect titleBar(outer.left(), outer.top(), outer.width(), frame.top);
    long black = 0;
    for (int x = titleBar.left(); x <= titleBar.right(); ++x)
      black += (shot.pixel(x, titleBar.top() + titleBar.height() / 2) & 0xffffff) == 0;
    QVERIFY2(black < titleBar.width() / 10, qPrintable(QString::number(black)));
    QVERIFY(Colours(shot, titleBar).size() > 2);  // a title and buttons on it
  }

  // In a window 300 high the title block and the buttons are cut off at the
  // top; the exclusive-or button still answers a click.
  void shortWindowXorButtonWorks() {
    Run(QStringLiteral("xdotool"), {"windowsize", "--sync", window_, "420", "300"});
    QTRY_COMPARE_WITH_TIMEOUT(Client().size(), QSize(420, 300), 10000);
    const QRect client = Client();
    const QRect view(client.x() + 4, client.y() + 4, client.width() - kColumn - 8, client.height() - 8);
    const int hw = view.width() / 2, hh = view.height() / 2, s = std::min(hw, hh);
    const QRect square(view.x() + hw - s, view.y() + hh - s, 2 * s, 2 * s);
    // The colour-merge sheet is dark blue; exclusive-or has none of it.
    WaitForPicture([&](const QImage& shot) { return Colours(shot, square).contains(0x000079); });

    const QPoint panel4(client.right() + 1 - kColumn + 1,
                        client.bottom() + 1 - 1 - kTitlePanel - kButtonPanel);
    const QPoint xor_ = panel4 + kXorCentre;
    QVERIFY2(xor_.y() > client.top(), "the button should be on the screen");
    Run(QStringLiteral("xdotool"),
        {"mousemove", "--sync", QString::number(xor_.x()), QString::number(xor_.y()), "click", "1"});
    const QImage shot = WaitForPicture([&](const QImage& s) { return !Colours(s, square).contains(0x000079); });
    QCOMPARE(Colours(shot, square), (QSet<QRgb>{0xffffff, 0x0000ff}));
  }

  void cleanupTestCase() {
    XSession::Stop(app_);
    XSession::Stop(manager_);
  }
};

QTEST_GUILESS_MAIN(TestWindowManager)
#include "test_window_manager.moc"
