// The real program started under a ladder of limits on address space
// (ulimit -v) and on processes (ulimit -u), on an X server of the test's
// own. At every rung it either shows the picture and answers a click, or
// ends at once with status 1 and one line on standard error that names the
// limit that is too low. It never aborts, crashes, hangs or shows a black
// window; and the ladder, climbed, turns from refusals to pictures once.
//
// A limit on processes does not bind root, so as root the program runs as a
// user id of its own that has no other process; otherwise the rungs count
// on top of the processes this user already has.
#include "startupcheck.h"
#include "xsession.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

namespace {

constexpr QSize kScreen(1280, 1024);
// The colour-merge sheet's dark blue: the picture is on the screen. The
// glyphs of the buttons have a few pixels of it too.
constexpr QRgb kSheet = 0x000079;
constexpr int kSheetPixels = 10000;
// A user id that owns no process, for the limit on processes.
constexpr uid_t kLoneUid = 64999;
// Long enough for a slow machine to show the picture; a hang lasts longer.
constexpr int kOutcomeMs = 15000;

bool HasSheet(const QImage& shot) {
  if (shot.isNull()) return false;
  int pixels = 0;
  for (int y = 0; y < shot.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
    for (int x = 0; x < shot.width(); ++x) pixels += (row[x] & 0xffffff) == kSheet;
  }
  return pixels >= kSheetPixels;
}

// Threads of this user now, each of which counts against ulimit -u.
int TasksOfThisUser() {
  int count = 0;
  const QString uid = QString::number(getuid());
  for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    if (pid.toInt() <= 0) continue;
    for (const QString& task : QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
      QFile status(QStringLiteral("/proc/%1/task/%2/status").arg(pid, task));
      if (!status.open(QIODevice::ReadOnly)) continue;
      for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("Uid:")) {
          if (QString::fromLatin1(line.mid(4)).simplified().section(QLatin1Char(' '), 0, 0) == uid) ++count;
          break;
        }
      }
    }
  }
  return count;
}

}  // namespace

class TestLimits : public QObject {
  Q_OBJECT

 private:
  XSession x_;
  QTemporaryDir dir_;  // the program's copy, and the home of its user
  QString program_;
  bool asRoot_ = false;
  // Per limit: the lowest rung so far that showed the picture.
  QHash<QString, int> firstPicture_;

  // Starts the program under one limit, as the user the limit binds. The
  // limit is set in the child, between fork and exec, as a shell's ulimit
  // does.
  void Launch(QProcess& app, const QString& kind, int value, bool japanese) {
    const QString home = dir_.filePath(QStringLiteral("home"));
    QProcessEnvironment env = x_.Env();
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"}) env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("LANG"), japanese ? QStringLiteral("ja_JP.UTF-8") : QStringLiteral("C"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    app.setProcessEnvironment(env);
    const bool memory = kind == QLatin1String("v");
    const rlim_t limit = memory ? rlim_t(value) * 1024 : rlim_t(asRoot_ ? value : TasksOfThisUser() + value);
    const bool switchUser = !memory && asRoot_;
    app.setChildProcessModifier([memory, limit, switchUser] {
      const rlimit r{limit, limit};
      if (setrlimit(memory ? RLIMIT_AS : RLIMIT_NPROC, &r) != 0) _exit(126);
      if (switchUser && (setgroups(0, nullptr) != 0 || setgid(kLoneUid) != 0 || setuid(kLoneUid) != 0)) _exit(126);
    });
    app.start(program_, {});
  }

  // Clicks the exclusive-or button of the window on the screen; true when
  // the picture then changes to that method, which has no dark sheet.
  bool AnswersClick() {
    const QByteArray id =
        x_.Run(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", "^Velmora Simulator$"}).trimmed();
    if (id.isEmpty()) return false;
    const QRect client = x_.WindowRect(QString::fromLatin1(id.split('\n').first()));
    const QPoint panel4(client.right() + 1 - kColumn + 1, client.bottom() + 1 - 1 - kTitlePanel - kButtonPanel);
    const QPoint xor_ = panel4 + kXorCentre;
    // Without --sync, which waits for the pointer to move and so for ever
    // when it is there already, from the rung before.
    x_.Run(QStringLiteral("xdotool"), {"mousemove", QString::number(xor_.x()), QString::number(xor_.y()), "click", "1"});
    return !HasSheet(x_.WaitForScreen([](const QImage& s) { return !HasSheet(s); }));
  }

 private slots:
  void initTestCase() {
    QVERIFY(XSession::HaveTools({"Xvfb", "xdotool", "xwininfo", "import"}));
    QVERIFY(dir_.isValid());
    asRoot_ = geteuid() == 0;
    // A copy that the other user can run, wherever the build lies.
    program_ = dir_.filePath(QStringLiteral("velmora-simulator"));
    QVERIFY(QFile::copy(QStringLiteral(VELMORA_SIMULATOR), program_));
    QVERIFY(QDir(dir_.path()).mkdir(QStringLiteral("home")));
    const QByteArray home = QFile::encodeName(dir_.filePath(QStringLiteral("home")));
    QCOMPARE(chmod(QFile::encodeName(dir_.path()).constData(), 0755), 0);
    QCOMPARE(chmod(QFile::encodeName(program_).constData(), 0755), 0);
    QCOMPARE(chmod(home.constData(), 0700), 0);
    if (asRoot_) QCOMPARE(chown(home.constData(), kLoneUid, kLoneUid), 0);
    QVERIFY(x_.Start(301, 400, kScreen));
  }

  void ladder_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("top");
    // The rungs alternate between a Japanese and an English user.
    QTest::addColumn<bool>("japanese");
    bool japanese = true;
    // Below about 70,000 KB not even the libraries load.
    for (int kb : {80000, 100000, 120000, 140000, 160000, 180000, 200000, 220000, 260000, 300000}) {
      QTest::addRow("ulimit -v %d", kb) << QStringLiteral("v") << kb << false << japanese;
      japanese = !japanese;
    }
    QTest::addRow("ulimit -v 600000") << QStringLiteral("v") << 600000 << true << japanese;
    // The window's threads, the check's one more, and the main thread.
    const int enough = startup::ThreadsNeeded(static_cast<int>(std::thread::hardware_concurrency())) + 2;
    for (int n = 1; n < enough + 2; ++n) {
      QTest::addRow("ulimit -u %d", n) << QStringLiteral("u") << n << (n == enough + 1) << japanese;
      japanese = !japanese;
    }
  }

  void ladder() {
    QFETCH(QString, kind);
    QFETCH(int, value);
    QFETCH(bool, top);
    QFETCH(bool, japanese);
    // The last rung's window is gone from the screen.
    QVERIFY(!HasSheet(x_.WaitForScreen([](const QImage& s) { return !HasSheet(s); })));

    QProcess app;
    Launch(app, kind, value, japanese);
    QVERIFY(app.waitForStarted());
    QElapsedTimer clock;
    clock.start();
    bool picture = false;
    while (clock.elapsed() < kOutcomeMs && app.state() == QProcess::Running) {
      if (app.waitForFinished(300)) break;
      if (HasSheet(x_.Screenshot())) {
        picture = true;
        break;
      }
    }
    const QString who = QStringLiteral("ulimit -%1 %2").arg(kind).arg(value);
    if (picture) {
      qInfo("%s: the picture after %lld ms", qPrintable(who), clock.elapsed());
      const bool answers = AnswersClick();
      XSession::Stop(app);
      QVERIFY2(answers, qPrintable(who + QStringLiteral(": the picture does not answer a click")));
      if (!firstPicture_.contains(kind)) firstPicture_[kind] = value;
      return;
    }
    if (app.state() == QProcess::Running) {
      XSession::Stop(app);
      QFAIL(qPrintable(who + QStringLiteral(": neither the picture nor an end within %1 s").arg(kOutcomeMs / 1000)));
    }
    const QString err = QString::fromUtf8(app.readAllStandardError());
    qInfo("%s: exit %d after %lld ms: %s", qPrintable(who), app.exitCode(), clock.elapsed(), qPrintable(err.trimmed()));
    QVERIFY2(!top, qPrintable(who + QStringLiteral(": refused with enough of everything")));
    QVERIFY2(!firstPicture_.contains(kind),
             qPrintable(who + QStringLiteral(": refused above a rung that showed the picture")));
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 1);
    QCOMPARE(err.count(QLatin1Char('\n')), 1);
    QVERIFY(err.endsWith(japanese ? QStringLiteral("。\n") : QStringLiteral(").\n")));
    QVERIFY(err.startsWith(QStringLiteral("VelmoraSimulator: ")));
    // It names what ran out, with the limit to raise, in the user's words.
    const QString names = kind == QLatin1String("v")
                              ? (japanese ? QStringLiteral("アドレス空間") : QStringLiteral("not enough address space"))
                              : (japanese ? QStringLiteral("スレッド") : QStringLiteral("cannot create threads"));
    QVERIFY2(err.contains(names), qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("ulimit -%1 ").arg(kind)), qPrintable(err));
  }
};

QTEST_GUILESS_MAIN(TestLimits)
#include "test_limits.moc"
