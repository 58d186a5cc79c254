// The real program on a real X server: Xvfb started here, the window found,
// photographed and driven with xdotool, the clipboard read by xclip from
// another process. Everything started here is stopped here, also on failure.
#include "xsession.h"

#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTest>
#include <QThread>

namespace {

// Centres inside Panel4 of sbMetaCopy and sbBitCopy.
constexpr QPoint kMetaCopyCentre(8 + 42, 116 + 11);
constexpr QPoint kBitCopyCentre(8 + 42, 140 + 11);

constexpr QRgb kWhite = 0xffffff;
constexpr QRgb kBlue = 0x0000ff;
// Sheet, fixed holes, moving holes (merged onto the sheet), double holes.
const QSet<QRgb> kMergeColours{0x000079, 0x0000f7, 0x0000f9, kWhite};

QRect ViewSquare(const QRect& box) {
  const int hw = box.width() / 2, hh = box.height() / 2, s = std::min(hw, hh);
  return {box.x() + hw - s, box.y() + hh - s, 2 * s, 2 * s};
}

long Differences(const QImage& a, const QImage& b) {
  long n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += (a.pixel(x, y) & 0xffffff) != (b.pixel(x, y) & 0xffffff);
  return n;
}

bool AllWhiteOutside(const QImage& image, const QRect& box, const QRect& view) {
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x)
      if (!view.contains(x, y) && (image.pixel(x, y) & 0xffffff) != kWhite) return false;
  return true;
}

}  // namespace

class TestEndToEnd : public QObject {
  Q_OBJECT

 private:
  QProcess app_;
  // Destroyed first, so it stops what it started while that still exists.
  XSession x_;
  QRect window_;  // client area on the screen

  QByteArray Run(const QString& program, const QStringList& args, int timeoutMs = 20000) {
    return x_.Run(program, args, timeoutMs);
  }
  QImage Screenshot() { return x_.Screenshot(); }

  // The paint box in screen coordinates: 3 pixels inside Panel3, which is one
  // inside Panel1.
  QRect ImgBox() const {
    return QRect(window_.x() + 4, window_.y() + 4, window_.width() - kColumn - 8, window_.height() - 8);
  }
  QPoint Panel4Origin() const {
    return {window_.right() + 1 - kColumn + 1, window_.bottom() + 1 - 1 - kTitlePanel - kButtonPanel};
  }

  QImage WaitForPicture(const std::function<bool(const QImage&)>& condition) {
    return x_.WaitForScreen(condition);
  }

  void Click(const QPoint& p) {
    Run(QStringLiteral("xdotool"),
        {"mousemove", "--sync", QString::number(p.x()), QString::number(p.y()), "click", "1"});
  }

  QByteArray Clipboard(const QString& target) {
    return Run(QStringLiteral("xclip"), {"-selection", "clipboard", "-t", target, "-o"});
  }

 private slots:
  void initTestCase() {
    QVERIFY(XSession::HaveTools({"Xvfb", "xdotool", "xclip", "import"}));
    QVERIFY(x_.Start(91, 200, QSize(1280, 1024)));
    QVERIFY(x_.Launch(app_, QStringLiteral(VELMORA_SIMULATOR)));
    const QByteArray id = Run(QStringLiteral("xdotool"),
                              {"search", "--sync", "--name", "^Velmora Simulator$"}, 30000)
                              .trimmed();
    QVERIFY2(!id.isEmpty(), "the window did not appear");
    const QString window = QString::fromLatin1(id.split('\n').first());
    const auto readGeometry = [&] {
      const QByteArray geometry =
          Run(QStringLiteral("xdotool"), {"getwindowgeometry", "--shell", window});
      QMap<QByteArray, int> values;
      for (const QByteArray& line : geometry.split('\n')) {
        const QList<QByteArray> kv = line.split('=');
        if (kv.size() == 2) values[kv[0]] = kv[1].toInt();
      }
      window_ = QRect(values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]);
      return window_;
    };
    // No window manager: no frame. The work area is the 1024-pixel screen,
    // so the window is 800 high, 900 wide, at the top, centred. The window
    // may be found before its move has reached the server: wait for it.
    QTRY_COMPARE_WITH_TIMEOUT(readGeometry(), QRect(190, 0, 900, 800), 10000);
    Run(QStringLiteral("xdotool"), {"windowfocus", "--sync", window});
  }

  void firstPictureIsColourMerge() {
    const QRect box = ImgBox();
    const QRect view = ViewSquare(box);
    const QImage shot = WaitForPicture([&](const QImage& s) { return Colours(s, view).contains(0x000079); });
    const QSet<QRgb> colours = Colours(shot, view);
    QVERIFY2(colours.contains(0x000079) && colours.contains(kWhite), "no moiré in the view");
    QVERIFY(colours.contains(0x0000f7) && colours.contains(0x0000f9));
    QVERIFY(kMergeColours.contains(colours));
    QVERIFY(AllWhiteOutside(shot, box, view));
  }

  // The focus is on the rotation bar: End turns the moving sheet half a turn.
  void endKeyTurnsTheSheet() {
    const QRect view = ViewSquare(ImgBox());
    const QImage before = Screenshot().copy(view);
    Run(QStringLiteral("xdotool"), {"key", "End"});
    const QImage after = WaitForPicture([&](const QImage& s) { return s.copy(view) != before; });
    QVERIFY(after.copy(view) != before);
    QVERIFY(kMergeColours.contains(Colours(after, view)));
  }

  void xorButtonShowsWhiteAndBlue() {
    const QRect box = ImgBox();
    const QRect view = ViewSquare(box);
    Click(Panel4Origin() + kXorCentre);
    const QImage shot = WaitForPicture([&](const QImage& s) { return !Colours(s, view).contains(0x000079); });
    QCOMPARE(Colours(shot, view), (QSet<QRgb>{kWhite, kBlue}));
    QVERIFY(AllWhiteOutside(shot, box, view));
  }

  void metafileCopyReachesOtherPrograms() {
    Click(Panel4Origin() + kMetaCopyCentre);
    QByteArray targets;
    QElapsedTimer clock;
    clock.start();
    while (!targets.contains("image/svg+xml") && clock.elapsed() < 20000) {
      targets = Clipboard(QStringLiteral("TARGETS"));
      QThread::msleep(200);
    }
    for (const char* name : {"image/x-emf", "image/emf", "image/svg+xml", "image/png"})
      QVERIFY2(targets.contains(name), targets.constData());
    // For programs that take only images: the picture in exclusive-or colours.
    const QImage png = QImage::fromData(Clipboard(QStringLiteral("image/png")), "PNG");
    QCOMPARE(png.size(), QSize(2000, 2000));
    QCOMPARE(Colours(png.convertToFormat(QImage::Format_RGB32), png.rect()), (QSet<QRgb>{kWhite, kBlue}));
    const QByteArray svg = Clipboard(QStringLiteral("image/svg+xml"));
    QVERIFY2(svg.contains("<svg"), svg.left(200).constData());
    const QByteArray emf = Clipboard(QStringLiteral("image/x-emf"));
    QVERIFY(emf.size() > 88);
    QCOMPARE(emf.mid(40, 4), QByteArray(" EMF"));
    QCOMPARE(Clipboard(QStringLiteral("image/emf")), emf);
  }

  void bitmapCopyIsTheScreenPicture() {
    const QRect box = ImgBox();
    const QImage shot = Screenshot();
    Click(Panel4Origin() + kBitCopyCentre);
    QByteArray targets;
    QElapsedTimer clock;
    clock.start();
    while (!targets.contains("image/png") && clock.elapsed() < 20000) {
      targets = Clipboard(QStringLiteral("TARGETS"));
      QThread::msleep(200);
    }
    QVERIFY2(targets.contains("image/png"), targets.constData());
    QVERIFY(!targets.contains("image/svg+xml"));  // the vector picture is gone
    const QImage image = QImage::fromData(Clipboard(QStringLiteral("image/png")), "PNG")
                             .convertToFormat(QImage::Format_RGB32);
    QCOMPARE(image.size(), box.size());
    QCOMPARE(Differences(image, shot.copy(box)), 0L);
  }

  void cleanupTestCase() { XSession::Stop(app_); }
};

QTEST_GUILESS_MAIN(TestEndToEnd)
#include "test_end_to_end.moc"
