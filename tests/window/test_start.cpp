// The real program asked for its help and version, and started where it
// cannot start: without an X display, with one that is not there, with a
// missing Wayland socket, on a platform Qt does not have, or under a
// VELMORA_CPU it cannot meet. It answers the first two with status 0 and
// no display at all; every refusal is one line in the user's language,
// "VelmoraSimulator: …", and status 1, never Qt's abort.
#include "startupcheck.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Outcome {
  bool crashed = false;
  int status = -1;
  QString out;
  QString err;
};

// Runs the program with nothing of the user's display or language, then
// `settings` on top; QT_QPA_PLATFORM is left unset unless a setting names it.
Outcome Run(const QStringList& settings, const QStringList& arguments = {}) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE", "LC_ALL",
                           "LC_MESSAGES", "LANG", "LANGUAGE", "VELMORA_CPU"}) {
    env.remove(QString::fromLatin1(name));
  }
  for (const QString& setting : settings) env.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
  QProcess app;
  app.setProcessEnvironment(env);
  app.start(QStringLiteral(VELMORA_SIMULATOR), arguments);
  Outcome o;
  if (!app.waitForFinished(30000)) {
    app.kill();
    app.waitForFinished();
    o.crashed = true;
    return o;
  }
  o.crashed = app.exitStatus() == QProcess::CrashExit;
  o.status = app.exitCode();
  o.out = QString::fromUtf8(app.readAllStandardOutput());
  o.err = QString::fromUtf8(app.readAllStandardError());
  return o;
}

}  // namespace

class TestStart : public QObject {
  Q_OBJECT

  QTemporaryDir runtime_;  // an XDG_RUNTIME_DIR without a Wayland socket

 private slots:
  void initTestCase() { QVERIFY(runtime_.isValid()); }

  void refusals_data() {
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("japanese");
    const QString runtime = runtime_.path();
    QTest::newRow("DISPLAY unset") << QStringList{"QT_QPA_PLATFORM=xcb"}
                                   << "cannot start: no X display (DISPLAY is not set)."
                                   << "X ディスプレイがないため起動できません（DISPLAY が設定されていません）。";
    QTest::newRow("Qt's default platform, DISPLAY unset")
        << QStringList{} << "cannot start: no X display (DISPLAY is not set)."
        << "X ディスプレイがないため起動できません（DISPLAY が設定されていません）。";
    QTest::newRow("DISPLAY wrong") << QStringList{"QT_QPA_PLATFORM=xcb", "DISPLAY=:4321"}
                                   << "cannot start: cannot connect to X display :4321."
                                   << "X ディスプレイ :4321 に接続できないため起動できません。";
    QTest::newRow("no Wayland socket")
        << QStringList{"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=velmora-none", "XDG_RUNTIME_DIR=" + runtime}
        << "cannot start: no Wayland display (" + runtime + "/velmora-none does not exist)."
        << "Wayland ディスプレイがないため起動できません（" + runtime + "/velmora-none がありません）。";
    QTest::newRow("no Wayland socket by its path")
        << QStringList{"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=" + runtime + "/w-1", "XDG_RUNTIME_DIR=/nonexistent"}
        << "cannot start: no Wayland display (" + runtime + "/w-1 does not exist)."
        << "Wayland ディスプレイがないため起動できません（" + runtime + "/w-1 がありません）。";
    QTest::newRow("a platform Qt does not have")
        << QStringList{"QT_QPA_PLATFORM=velmora-none"} << "cannot start: Qt cannot start its platform velmora-none ("
        << "Qt のプラットフォーム velmora-none を開始できないため起動できません（";
    QTest::newRow("VELMORA_CPU no level") << QStringList{"VELMORA_CPU=sse2"}
                                          << "VELMORA_CPU=sse2: not a level; this build's levels are baseline"
                                          << "VELMORA_CPU=sse2 は水準の名前ではありません（このビルドの水準は baseline";
    // WebAssembly's level is no level of the desktop's build.
    QTest::newRow("VELMORA_CPU simd128") << QStringList{"VELMORA_CPU=simd128"}
                                         << "VELMORA_CPU=simd128: not a level; this build's levels are baseline"
                                         << "VELMORA_CPU=simd128 は水準の名前ではありません（このビルドの水準は baseline";
  }
  // Each case in both languages; where the reason is Qt's own words, the
  // expected line is the start of the message.
  void refusals() {
    QFETCH(QStringList, settings);
    QFETCH(QString, english);
    QFETCH(QString, japanese);
    for (const auto& [lang, line] : {std::pair(QStringLiteral("LANG=C.UTF-8"), english),
                                     std::pair(QStringLiteral("LANG=ja_JP.UTF-8"), japanese)}) {
      const Outcome o = Run(settings + QStringList{lang});
      const QString who = settings.join(u' ') + u' ' + lang + QStringLiteral(": ") + o.err;
      QVERIFY2(!o.crashed, qPrintable(who));
      QCOMPARE(o.status, 1);
      QVERIFY2(o.out.isEmpty(), qPrintable(who));
      QCOMPARE(o.err.count(u'\n'), 1);
      QVERIFY2(o.err.endsWith(u'\n'), qPrintable(who));
      const QString expected = QStringLiteral("VelmoraSimulator: ") + line;
      if (line.endsWith(u'.') || line.endsWith(u'。')) {
        QCOMPARE(o.err, expected + u'\n');
      } else {
        QVERIFY2(o.err.startsWith(expected), qPrintable(who));
        QVERIFY2(o.err.endsWith(lang.contains(QLatin1String("ja")) ? QStringLiteral("。\n") : QStringLiteral(".\n")),
                 qPrintable(who));
      }
      QVERIFY2(!o.err.contains(QLatin1String("Reinstalling")), qPrintable(who));
      // Qt's words inside the parentheses do not bring a full stop of their own.
      QVERIFY2(!o.err.contains(QLatin1String(".)")) && !o.err.contains(QStringLiteral(".）")), qPrintable(who));
#if defined(__x86_64__)
      if (line.startsWith(QLatin1String("VELMORA_CPU"))) {
        QVERIFY2(o.err.contains(lang.contains(QLatin1String("ja")) ? QStringLiteral("baseline、avx2、avx512）。")
                                                                    : QStringLiteral("baseline, avx2 and avx512.")),
                 qPrintable(who));
      }
#endif
      // The levels listed are this build's: simd128 only as the value asked for.
      QVERIFY2(o.err.count(QLatin1String("simd128")) <= (settings.join(u' ').contains(QLatin1String("simd128")) ? 1 : 0),
               qPrintable(who));
    }
  }

  // Answered before a display is needed, whatever the language.
  void helpAndVersionNeedNoDisplay() {
    const Outcome version = Run({"QT_QPA_PLATFORM=xcb", "LANG=ja_JP.UTF-8"}, {"--version"});
    QCOMPARE(version.status, 0);
    QCOMPARE(version.out, QStringLiteral("velmora-simulator " VELMORA_VERSION "\n"));
    QVERIFY(version.err.isEmpty());
    for (const char* option : {"--help", "-h"}) {
      const Outcome help = Run({"QT_QPA_PLATFORM=xcb"}, {QString::fromLatin1(option)});
      QCOMPARE(help.status, 0);
      QCOMPARE(help.out, QString::fromStdString(startup::HelpText()));
      QVERIFY(help.err.isEmpty());
    }
  }

  // The help's figures are the tables', not restated: the bars' ranges and
  // start positions, and this build's levels.
  void helpTellsTheDefaults() {
    const QString help = QString::fromStdString(startup::HelpText());
    for (const char* part : {"0..360, at start 10", "0..30, at start 0", "10..80, at start 40", "Keys",
                             "Environment:", "VELMORA_CPU", "LANG", "QT_QPA_PLATFORM", "Exit status:"}) {
      QVERIFY2(help.contains(QLatin1String(part)), part);
    }
    QVERIFY(!help.contains(QLatin1String("simd128")));
  }
};

QTEST_GUILESS_MAIN(TestStart)
#include "test_start.moc"
