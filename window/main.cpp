#include "application.h"
#include "errormessage.h"
#include "startupcheck.h"
#include "tform1.h"

#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <utility>

namespace {

// The one line a start that cannot go on leaves on standard error.
int Refuse(const std::string& reason) {
  std::fprintf(stderr, "%s: %s\n", VelmoraApplication::kTitle, reason.c_str());
  return 1;
}

void WriteOut(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// What Qt says while its platform starts. Qt ends a start it cannot make
// with a fatal message that advises reinstalling and aborts; the program
// ends instead with one line that names what is missing. What it said on
// a start that succeeded is passed on as it would have been.
struct StartMessages {
  static inline QtMessageHandler previous = nullptr;
  static inline QList<std::pair<QtMsgType, QString>>* held = nullptr;

  static void Hold(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtFatalMsg) {
      held->append({type, message});
      return;
    }
    // The plugin named in Qt's words, and the first thing it said of it.
    static const QRegularExpression plugin(QStringLiteral("platform plugin \"([^\"]*)\""));
    QString platform;
    QString reason;
    for (const auto& [kind, text] : *held) {
      const QRegularExpressionMatch m = plugin.match(text);
      if (m.hasMatch()) {
        if (platform.isEmpty()) platform = m.captured(1);
      } else if (reason.isEmpty()) {
        reason = text.simplified();
      }
    }
    if (platform.isEmpty()) platform = QString::fromLocal8Bit(qgetenv("QT_QPA_PLATFORM")).section(u';', 0, 0);
    // With no word of its own, a plugin that is not there: Qt's list of
    // those that are says more than its advice to reinstall.
    if (reason.isEmpty()) {
      static const QRegularExpression available(QStringLiteral("Available platform plugins are: ([^\n]*)"));
      const QRegularExpressionMatch m = available.match(message);
      reason = m.hasMatch() ? m.captured(0).simplified() : message.section(u'\n', 0, 0).simplified();
    }
    // The sentence ends in the message's own full stop.
    if (reason.endsWith(u'.')) reason.chop(1);
    Refuse(startup::PlatformFailure(platform.toStdString(), reason.toStdString()));
    std::fflush(stderr);
    std::_Exit(1);
  }

  explicit StartMessages(QList<std::pair<QtMsgType, QString>>& list) {
    held = &list;
    previous = qInstallMessageHandler(Hold);
  }
  ~StartMessages() { qInstallMessageHandler(previous); }
};

bool Asks(int argc, char* argv[], const char* longName, const char* shortName) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], longName) == 0 || (shortName && std::strcmp(argv[i], shortName) == 0)) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (Asks(argc, argv, "--help", "-h")) {
    WriteOut(startup::HelpText());
    return 0;
  }
  if (Asks(argc, argv, "--version", nullptr)) {
    WriteOut(startup::VersionText());
    return 0;
  }
  if (const std::string refused = startup::RefusedCpuLevel(); !refused.empty()) return Refuse(refused);
  startup::ShareOneHeapUnderLimit();
  if (const std::string missing = startup::MissingResource(); !missing.empty()) return Refuse(missing);
  // Handlers report their own errors; what escapes here is a start that
  // failed, such as memory that ran out all the same.
  try {
    QList<std::pair<QtMsgType, QString>> held;
    std::unique_ptr<VelmoraApplication> application;
    {
      const StartMessages watch(held);
      application = std::make_unique<VelmoraApplication>(argc, argv);
    }
    for (const auto& [type, text] : held) qt_message_output(type, QMessageLogContext(), text);
    TForm1 Form1;
    Form1.show();
    return application->exec();
  } catch (const std::bad_alloc&) {
    return Refuse(startup::OutOfMemory());
  } catch (const std::exception& e) {
    std::string text;
    try {
      text = VelmoraApplication::ErrorText(ErrorMessage(e)).toStdString();
    } catch (...) {
      return Refuse(startup::OutOfMemory());
    }
    return Refuse(text);
  }
}
