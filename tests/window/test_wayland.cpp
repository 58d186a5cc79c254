// The window natively on Wayland: a headless weston is started here with a
// socket and a runtime directory of its own, the application is created on
// the wayland platform, and the start picture, a scroll-bar change and a
// method change are checked by grabbing the paint box. A Wayland compositor
// places windows itself, so the place is not checked; the size, decorations
// included, is the window's own.
#include "windowtest.h"

#include <QDir>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QSet>

#include <dlfcn.h>
#include <link.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

QSet<QRgb> Colours(const QImage& image) {
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y) & 0xffffff);
  return colours;
}

// What the paint box shows, painted afresh, in device pixels.
QImage Grabbed(TForm1& form) {
  return form.ui.Img->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// A headless weston of this test's own, ended with the test, even when the
// test dies: the compositor is told to follow its parent.
class Weston {
 public:
  Weston() {
    char dir[] = "/tmp/velmora-wayland-XXXXXX";
    if (!mkdtemp(dir)) return;
    runtimeDir_ = dir;
    socket_ = "velmora-test-" + std::to_string(getpid());
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      setenv("XDG_RUNTIME_DIR", runtimeDir_.c_str(), 1);
      unsetenv("WAYLAND_DISPLAY");
      unsetenv("DISPLAY");
      const std::string socketArg = "--socket=" + socket_;
      // Quiet: its log would bury the test's.
      if (FILE* null = std::freopen("/dev/null", "w", stderr)) (void)null;
      execlp("weston", "weston", "--backend=headless-backend.so", socketArg.c_str(), "--width=1280",
             "--height=1024", "--idle-time=0", static_cast<char*>(nullptr));
      _exit(127);
    }
    const std::string path = runtimeDir_ + "/" + socket_;
    for (int i = 0; i < 500 && pid_ > 0; ++i) {
      if (access(path.c_str(), F_OK) == 0) {
        ready_ = true;
        break;
      }
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      usleep(20000);
    }
  }
  ~Weston() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++i) usleep(20000);
      if (waitpid(pid_, &status, WNOHANG) == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
      }
    }
    if (!runtimeDir_.empty()) QDir(QString::fromStdString(runtimeDir_)).removeRecursively();
  }
  bool Ready() const { return ready_; }
  const std::string& RuntimeDir() const { return runtimeDir_; }
  const std::string& Socket() const { return socket_; }

 private:
  std::string runtimeDir_;
  std::string socket_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

// Marks every library loaded now as one that stays loaded to the end. The
// graphics driver that Qt's wayland plugin loads through EGL is unloaded at
// exit, before the leak check; what it leaks would then show up with a stack
// of unknown modules, which no suppression can name.
void KeepLibrariesLoaded() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        if (info->dlpi_name && *info->dlpi_name) dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
}

}  // namespace

class TestWayland : public QObject {
  Q_OBJECT

 private slots:
  void startsOnWayland() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland")); }

  void startPicture() {
    auto form = ShownForm();
    QVERIFY(form);
    // Sized as on any platform: the client 100 wider than high.
    QCOMPARE(form->width(), form->height() + 100);
    const QImage shown = Grabbed(*form);
    QCOMPARE(shown, ViewImage(form->core.wbm));
    // Colour merge: dark sheet, bright holes, white double holes and margins.
    const QSet<QRgb> colours = Colours(shown);
    for (QRgb c : {0x000079u, 0xffffffu}) QVERIFY2(colours.contains(c), qPrintable(QString::number(c, 16)));
  }

  // Qt draws the decorations itself here, and they count as the frame: the
  // outer window is the work area's height but at most 800, and the client
  // area stays 100 wider than high.
  void outerHeightCountsTheDecorations_data() {
    QTest::addColumn<int>("workArea");
    QTest::addColumn<int>("outerHeight");
    QTest::newRow("tall screen") << 1040 << 800;
    QTest::newRow("short screen") << 700 << 700;
  }
  void outerHeightCountsTheDecorations() {
    QFETCH(int, workArea);
    QFETCH(int, outerHeight);
    auto form = ShownForm(FakeScreen(workArea));
    QVERIFY(form);
    const QMargins frame = form->windowHandle()->frameMargins();
    qInfo("decorations %d, %d, %d, %d; client %dx%d; outer %dx%d", frame.left(), frame.top(), frame.right(),
          frame.bottom(), form->width(), form->height(), form->frameGeometry().width(),
          form->frameGeometry().height());
    QVERIFY2(frame.top() > 0, "no title bar drawn by Qt");
    QCOMPARE(form->frameGeometry().height(), outerHeight);
    QCOMPARE(form->height() + frame.top() + frame.bottom(), outerHeight);
    QCOMPARE(form->width(), form->height() + 100);
  }

  void scrollBarChangeRedraws() {
    auto form = ShownForm();
    QVERIFY(form);
    const QImage before = Grabbed(*form);
    const long redraws = form->RedrawCount();
    QTest::keyClick(form->ui.ScrollBar1, Qt::Key_End);
    QCOMPARE(form->ui.ScrollBar1->value(), 360);
    QCOMPARE(form->RedrawCount() - redraws, 1);
    const QImage after = Grabbed(*form);
    QVERIFY(after != before);
    QCOMPARE(after, ViewImage(form->core.wbm));
  }

  void methodChangeRedraws() {
    auto form = ShownForm();
    QVERIFY(form);
    QTest::mouseClick(form->ui.sbXor, Qt::LeftButton);
    QCOMPARE(form->ColorType, 3);
    QVERIFY(form->ui.sbMetaCopy->isEnabled());
    QCOMPARE(Colours(Grabbed(*form)), (QSet<QRgb>{0xffffffu, 0x0000ffu}));
  }
};

int main(int argc, char** argv) {
  Weston weston;
  if (!weston.Ready()) {
    std::fprintf(stderr, "weston did not start: run scripts/deps.sh\n");
    return 1;
  }
  setenv("XDG_RUNTIME_DIR", weston.RuntimeDir().c_str(), 1);
  setenv("WAYLAND_DISPLAY", weston.Socket().c_str(), 1);
  setenv("QT_QPA_PLATFORM", "wayland", 1);
  // No way back to X11: the test is about the wayland platform.
  unsetenv("DISPLAY");
  unsetenv("QT_SCALE_FACTOR");
  VelmoraApplication app(argc, argv);
  TestWayland test;
  const int failed = QTest::qExec(&test, argc, argv);
  KeepLibrariesLoaded();
  return failed;
}

#include "test_wayland.moc"
