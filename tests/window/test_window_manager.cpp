// The real program under a real X11 window manager: Xvfb with a 1920 x 1080
// screen and the window manager VELMORA_TEST_WM names (openbox when unset),
// both started here, the program at the scale factor VELMORA_TEST_SCALE
// names (1 when unset). openbox tells the frame before the window is mapped;
// fluxbox tells it only after, and places a new window where it likes; twm
// tells it never (no _NET_FRAME_EXTENTS), and the frame is only in the window
// tree. The window's frame is measured from the window tree, the frame
// window the window manager put the client into, and held to
// _NET_FRAME_EXTENTS where the window manager sets it; the title bar is
// looked at on a screenshot, and a button is clicked in a window too short
// for the whole control column. Everything started here is stopped here,
// also on failure.
#include "xsession.h"

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <optional>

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
  qreal scale_ = 1;
  bool ewmh_ = true;  // the window manager sets _NET_SUPPORTED and the frame's extents

  QByteArray Run(const QString& program, const QStringList& args, int timeoutMs = 20000) {
    return x_.Run(program, args, timeoutMs);
  }
  QImage Screenshot() { return x_.Screenshot(); }

  // The client area on the screen, as the X server has it.
  QRect Client() { return x_.WindowRect(window_); }

  // A field of xwininfo's report on a window, such as "Width".
  int Field(const QString& info, const char* name) {
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("%1:\\s+(-?[0-9]+)").arg(QLatin1String(name))).match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -100000;
  }

  // The outer window, borders included: the client's outermost ancestor below
  // the root, the frame a reparenting window manager made.
  QRect Outer() {
    QString id = window_;
    for (int depth = 0; depth < 10; ++depth) {
      const QString tree = QString::fromLatin1(Run(QStringLiteral("xwininfo"), {"-tree", "-id", id}));
      const QRegularExpressionMatch root = QRegularExpression("Root window id: (0x[0-9a-f]+)").match(tree);
      const QRegularExpressionMatch parent = QRegularExpression("Parent window id: (0x[0-9a-f]+)").match(tree);
      if (!root.hasMatch() || !parent.hasMatch()) return {};
      if (parent.captured(1) == root.captured(1)) break;
      id = parent.captured(1);
    }
    const QString info = QString::fromLatin1(Run(QStringLiteral("xwininfo"), {"-id", id}));
    const int border = Field(info, "Border width");
    // xwininfo gives the corner outside the border.
    return QRect(Field(info, "Absolute upper-left X"), Field(info, "Absolute upper-left Y"),
                 Field(info, "Width") + 2 * border, Field(info, "Height") + 2 * border);
  }

  // The frame around the client, from the window tree: left, right, top, bottom.
  Margins Frame() {
    const QRect outer = Outer(), client = Client();
    return {client.left() - outer.left(), outer.right() - client.right(), client.top() - outer.top(),
            outer.bottom() - client.bottom()};
  }

  // The frame as _NET_FRAME_EXTENTS tells it, or nothing where it is not set.
  std::optional<Margins> ToldFrame() {
    const QString prop =
        QString::fromLatin1(Run(QStringLiteral("xprop"), {"-id", window_, "_NET_FRAME_EXTENTS"}));
    const QStringList parts = prop.section(QLatin1Char('='), 1).split(QLatin1Char(','));
    if (parts.size() != 4) return std::nullopt;
    return Margins{parts[0].trimmed().toInt(), parts[1].trimmed().toInt(), parts[2].trimmed().toInt(),
                   parts[3].trimmed().toInt()};
  }

  QImage WaitForPicture(const std::function<bool(const QImage&)>& condition) {
    return x_.WaitForScreen(condition);
  }

 private slots:
  void initTestCase() {
    wm_ = qEnvironmentVariable("VELMORA_TEST_WM", QStringLiteral("openbox"));
    scale_ = qEnvironmentVariable("VELMORA_TEST_SCALE", QStringLiteral("1")).toDouble();
    QVERIFY(scale_ >= 1);
    // twm sets no EWMH property at all; it is ready once it has made its own
    // windows on the root.
    ewmh_ = wm_ != QLatin1String("twm");
    QVERIFY(XSession::HaveTools({"Xvfb", wm_, "xdotool", "xwininfo", "xprop", "import"}));
    QVERIFY(home_.isValid());
    QVERIFY(x_.Start(201, 300, QSize(kScreenWidth, kScreenHeight)));
    QProcessEnvironment home;
    home.insert(QStringLiteral("HOME"), home_.path());
    QVERIFY(x_.Launch(manager_, wm_, {}, home));
    // The window manager is ready once it announces what it supports; one
    // that gave up says why.
    const auto ready = [&] {
      if (ewmh_) return Run(QStringLiteral("xprop"), {"-root", "_NET_SUPPORTED"}).contains("_NET_FRAME_EXTENTS");
      return !Run(QStringLiteral("xwininfo"), {"-root", "-children"}).contains(" 0 children");
    };
    QTRY_VERIFY2_WITH_TIMEOUT(
        manager_.state() == QProcess::Running && ready(),
        qPrintable(QStringLiteral("%1 %2: %3")
                       .arg(wm_,
                            manager_.state() == QProcess::Running ? QStringLiteral("running")
                                                                   : QStringLiteral("ended"),
                            QString::fromLocal8Bit(manager_.readAllStandardError()))),
        20000);

    QProcessEnvironment scaled;
    if (scale_ != 1) scaled.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale_));
    QVERIFY(x_.Launch(app_, QStringLiteral(VELMORA_SIMULATOR), {}, scaled));
    const QByteArray id = Run(QStringLiteral("xdotool"),
                              {"search", "--sync", "--onlyvisible", "--name", "^Velmora Simulator$"}, 30000)
                              .trimmed();
    QVERIFY2(!id.isEmpty(), "the window did not appear");
    window_ = QString::fromLatin1(id.split('\n').first());
  }

  // Height, Top and Left are those of the outer window: 800 logical pixels
  // high with the title bar, its top edge at the top of the screen, centred,
  // all counted in device pixels. At a fractional scale Qt sizes the client
  // area in whole logical pixels and the window manager may size it in
  // steps of 2 device pixels, so the outer height may fall one short of the
  // rule's, never over it; the left edge follows the width the window has.
  void frameAtTheTopCentredAndCounted() {
    const int outerHeight = std::min(kScreenHeight, qRound(800 * scale_));
    QTRY_VERIFY_WITH_TIMEOUT(Frame().top > 0, 10000);
    // A window manager that tells the frame late, or never, gets the window
    // set right once it is mapped: the window may take a moment to come to
    // its place.
    QTRY_VERIFY2_WITH_TIMEOUT(Outer().height() >= outerHeight - (scale_ != 1) &&
                                  Outer().height() <= outerHeight && Outer().top() == 0 &&
                                  Outer().left() == (kScreenWidth - Outer().width()) / 2,
                              qPrintable(QStringLiteral("outer %1,%2 %3x%4")
                                             .arg(Outer().x())
                                             .arg(Outer().y())
                                             .arg(Outer().width())
                                             .arg(Outer().height())),
                              5000);
    const Margins frame = Frame();
    const QRect client = Client();
    const QRect outer = Outer();
    qInfo("%s at %g: frame %d, %d, %d, %d; client %d,%d %dx%d; outer %d,%d %dx%d", qPrintable(wm_), scale_,
          frame.left, frame.right, frame.top, frame.bottom, client.x(), client.y(), client.width(),
          client.height(), outer.x(), outer.y(), outer.width(), outer.height());
    if (const std::optional<Margins> told = ToldFrame()) {
      QCOMPARE(told->left, frame.left);
      QCOMPARE(told->right, frame.right);
      QCOMPARE(told->top, frame.top);
      QCOMPARE(told->bottom, frame.bottom);
    } else {
      QVERIFY2(!ewmh_, "the window manager tells no frame");
    }
    QCOMPARE(outer.top(), 0);
    QVERIFY2(outer.height() <= outerHeight && outer.height() >= outerHeight - (scale_ != 1),
             qPrintable(QString::number(outer.height())));
    QVERIFY2(std::abs(client.width() - (client.height() + qRound(100 * scale_))) <= (scale_ != 1),
             qPrintable(QStringLiteral("%1 x %2").arg(client.width()).arg(client.height())));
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
    if (scale_ != 1) QSKIP("the control column's places are those of a scale of 1");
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
