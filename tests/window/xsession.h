// An X server of the test's own (Xvfb), the tools that look at it and drive
// it from other processes, and the window's layout as seen on its screen.
//
// Use:
//   XSession x;
//   QVERIFY(x.Start(91, 200, QSize(1280, 1024)));   // a free display in 91..199
//   x.Launch(app, VELMORA_SIMULATOR);                // on that display
//   const QImage shot = x.WaitForScreen([](const QImage& s) { ... });
// Everything started through it is stopped when it is destroyed, also when a
// test fails.
#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSize>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QThread>

#include <functional>
#include <vector>

// The layout at 96 dpi: every design figure times 96 / 120.
constexpr int kColumn = 102;       // Panel2's width
constexpr int kButtonPanel = 172;  // Panel4's height
constexpr int kTitlePanel = 82;    // Panel6's height
// The centre of sbXor inside Panel4 (GroupBox2 at 6, 60, the button at 49, 15
// and 26 x 28 in it).
constexpr QPoint kXorCentre(6 + 49 + 13, 60 + 15 + 14);

// The colours (0xRRGGBB) of an area of a screenshot.
inline QSet<QRgb> Colours(const QImage& image, const QRect& area) {
  QSet<QRgb> colours;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) colours.insert(image.pixel(x, y) & 0xffffff);
  return colours;
}

class XSession {
 public:
  XSession() = default;
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;
  ~XSession() {
    // The latest started first, the X server last.
    for (auto p = started_.rbegin(); p != started_.rend(); ++p) Stop(**p);
    Stop(xvfb_);
  }

  // The tools a test needs, or a failure that says how to get them.
  static bool HaveTools(const QStringList& tools) {
    for (const QString& tool : tools) {
      if (QStandardPaths::findExecutable(tool).isEmpty()) {
        qWarning("%s not found: run scripts/deps.sh", qPrintable(tool));
        return false;
      }
    }
    return true;
  }

  // Starts Xvfb on a display in [first, last) that nobody uses (no socket and
  // no lock file), with one screen of `screen` pixels at 96 dpi, and waits
  // until it takes connections. -noreset: by default the server starts
  // afresh whenever its last client leaves, and a client connecting meanwhile
  // fails; a tool that looked at the screen before a slow window manager got
  // its connection made that manager give up.
  //
  // Tests run side by side, so two may pick the same display at once: the
  // server that lost (the other holds the lock file) has ended, and the
  // display is only taken when the lock file names this test's server.
  bool Start(int first, int last, QSize screen) {
    for (int n = first; n < last; ++n) {
      if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) ||
          QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
        continue;
      display_ = QStringLiteral(":%1").arg(n);
      if (StartOn(n, screen)) return true;
      xvfb_.kill();
      xvfb_.waitForFinished();
      display_.clear();
    }
    return false;
  }

 private:
  bool StartOn(int n, QSize screen) {
    xvfb_.start(QStringLiteral("Xvfb"),
                {display_, "-screen", "0",
                 QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()), "-dpi", "96",
                 "-nolisten", "tcp", "-noreset"});
    if (!xvfb_.waitForStarted()) return false;
    const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(n);
    QFile lock(QStringLiteral("/tmp/.X%1-lock").arg(n));
    QElapsedTimer clock;
    clock.start();
    while (!QFile::exists(socket) || !lock.exists()) {
      if (clock.elapsed() > 10000 || xvfb_.state() != QProcess::Running) return false;
      QThread::msleep(50);
    }
    if (!lock.open(QIODevice::ReadOnly)) return false;
    return lock.readAll().trimmed().toLongLong() == xvfb_.processId() && xvfb_.state() == QProcess::Running;
  }

 public:
  // The environment of a program on this display, through X11.
  QProcessEnvironment Env() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display_);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("QT_SCALE_FACTOR"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return env;
  }

  // Starts a program on this display that runs until the session ends, with
  // these variables set besides the display's.
  bool Launch(QProcess& process, const QString& program, const QStringList& args = {},
              const QProcessEnvironment& extra = {}) {
    QProcessEnvironment env = Env();
    for (const QString& key : extra.keys()) env.insert(key, extra.value(key));
    process.setProcessEnvironment(env);
    process.start(program, args);
    started_.push_back(&process);
    return process.waitForStarted();
  }

  // Runs a tool on this display; its standard output, or a null array when
  // it fails.
  QByteArray Run(const QString& program, const QStringList& args, int timeoutMs = 20000) const {
    QProcess p;
    p.setProcessEnvironment(Env());
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs)) {
      p.kill();
      p.waitForFinished();
      return {};
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return {};
    QByteArray out = p.readAllStandardOutput();
    return out.isNull() ? QByteArray("") : out;
  }

  // A window's client area on the screen, as the X server has it; an
  // impossible place when it cannot be read.
  QRect WindowRect(const QString& window) const {
    const QString info = QString::fromLatin1(Run(QStringLiteral("xwininfo"), {"-id", window}));
    const auto value = [&info](const char* key) {
      const QRegularExpression re(QStringLiteral("%1:\\s+(-?\\d+)").arg(QLatin1String(key)));
      const QRegularExpressionMatch m = re.match(info);
      return m.hasMatch() ? m.captured(1).toInt() : -100000;
    };
    return QRect(value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"),
                 value("Height"));
  }

  QImage Screenshot() const {
    return QImage::fromData(Run(QStringLiteral("import"), {"-window", "root", "png:-"}), "PNG")
        .convertToFormat(QImage::Format_RGB32);
  }

  // Waits up to 20 s for the screen to satisfy the condition; the last
  // screenshot either way.
  QImage WaitForScreen(const std::function<bool(const QImage&)>& condition) const {
    QElapsedTimer clock;
    clock.start();
    QImage shot;
    do {
      shot = Screenshot();
      if (!shot.isNull() && condition(shot)) return shot;
      QThread::msleep(200);
    } while (clock.elapsed() < 20000);
    return shot;
  }

  static void Stop(QProcess& p) {
    if (p.state() == QProcess::NotRunning) return;
    p.terminate();
    if (!p.waitForFinished(5000)) {
      p.kill();
      p.waitForFinished(5000);
    }
  }

 private:
  QString display_;
  QProcess xvfb_;
  std::vector<QProcess*> started_;
};
