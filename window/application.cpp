#include "application.h"

#include "errormessage.h"
#include "messages.h"

#include <QEvent>
#include <QIcon>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTimer>
#include <QTranslator>

#include <unistd.h>

#include <cstring>
#include <exception>
#include <new>

namespace {

// Enough for the error box: its window, icon, texts and buttons.
constexpr std::size_t kReserveBytes = 8u << 20;

void WriteAll(const char* bytes, std::size_t size) noexcept {
  while (size > 0) {
    const ssize_t written = ::write(STDERR_FILENO, bytes, size);
    if (written <= 0) return;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
}

// When not even the text of a report can be made: a line that needs no
// memory says that an error went unreported.
void WriteUnreported() noexcept {
  static const char kName[] = "VelmoraSimulator: ";
  WriteAll(kName, sizeof kName - 1);
  const char* text = messages::Template(messages::Id::kUnreported);
  WriteAll(text, std::strlen(text));
  WriteAll("\n", 1);
}

// The last way out: one line on stderr.
void WriteToStderr(const QString& text) noexcept {
  try {
    const QByteArray line =
        (QString::fromLatin1(VelmoraApplication::kTitle) + QStringLiteral(": ") + text + QLatin1Char('\n'))
            .toUtf8();
    WriteAll(line.constData(), static_cast<std::size_t>(line.size()));
  } catch (...) {
    WriteUnreported();
  }
}

}  // namespace

VelmoraApplication::VelmoraApplication(int& argc, char** argv)
    : QApplication(argc, argv), reserve_(new (std::nothrow) char[kReserveBytes]) {
  setApplicationName(kTitle);
  setApplicationVersion(VELMORA_VERSION);
  setWindowIcon(QIcon(QStringLiteral(":/icons/velmora.xpm")));
  // The toolkit's own texts (the buttons of the error box) speak the
  // language of the messages, which is Qt's own English unless Japanese.
  auto* translator = new QTranslator(this);
  if (messages::Current() == messages::Language::kJapanese &&
      translator->load(QStringLiteral("qtbase_ja"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    installTranslator(translator);
  }
}

bool VelmoraApplication::notify(QObject* receiver, QEvent* event) {
  const bool inPaint = event->type() == QEvent::Paint || event->type() == QEvent::UpdateRequest;
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    ReportCurrentException(inPaint);
  }
  return false;
}

namespace {

// Kana, kanji and the full-width forms: a sentence ending in one is Japanese
// and takes the Japanese full stop.
bool IsJapanese(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 0x3040 && u <= 0x30FF) || (u >= 0x3400 && u <= 0x4DBF) || (u >= 0x4E00 && u <= 0x9FFF) ||
         (u >= 0xFF01 && u <= 0xFF9F);
}

}  // namespace

QString VelmoraApplication::ErrorText(const QString& message) {
  if (message.isEmpty()) return message;
  const QChar last = message.back();
  if (last == u'\u3002' || last == u'\uFF01' || last == u'\uFF1F') return message;  // 。！？
  if (IsJapanese(last)) return message + QChar(u'\u3002');
  if (last > QLatin1Char('.')) return message + QLatin1Char('.');
  return message;
}

void VelmoraApplication::ShowErrorBox(const QString& text) {
  QMessageBox::critical(activeWindow(), QString::fromLatin1(kTitle), text);
}

void VelmoraApplication::ReportCurrentException(bool inPaint) noexcept {
  try {
    QString message;
    try {
      throw;
    } catch (const std::exception& e) {
      message = ErrorMessage(e);
    } catch (...) {
      message = UnknownErrorMessage();
    }
    const QString text = ErrorText(message);
    auto* app = qobject_cast<VelmoraApplication*>(QCoreApplication::instance());
    if (!app) {
      WriteToStderr(text);
    } else if (inPaint) {
      QTimer::singleShot(0, app, [app, text] { app->Show(text); });
    } else {
      app->Show(text);
    }
  } catch (...) {
    WriteUnreported();
  }
}

void VelmoraApplication::Show(const QString& text) noexcept {
  reserve_.reset();
  try {
    if (report_) {
      report_(text);
    } else {
      ShowErrorBox(text);
    }
  } catch (...) {
    WriteToStderr(text);
  }
  // Untouched, the reserve costs address space but no memory.
  reserve_.reset(new (std::nothrow) char[kReserveBytes]);
}
