#include "application.h"

#include <QEvent>
#include <QIcon>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTimer>
#include <QTranslator>

#include <exception>

VelmoraApplication::VelmoraApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(kTitle);
  setApplicationVersion(VELMORA_VERSION);
  setWindowIcon(QIcon(QStringLiteral(":/icons/velmora.xpm")));
  // The interface is Japanese, so the toolkit's own texts (the buttons of
  // the error box) are too, whatever the user's locale.
  auto* translator = new QTranslator(this);
  if (translator->load(QStringLiteral("qtbase_ja"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    installTranslator(translator);
  }
}

bool VelmoraApplication::notify(QObject* receiver, QEvent* event) {
  // A modal box opened in the middle of a paint would run a nested event
  // loop while the window's backing store is being painted; such a report
  // waits until the paint is over.
  const bool inPaint = event->type() == QEvent::Paint || event->type() == QEvent::UpdateRequest;
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    Report(QString::fromUtf8(e.what()), inPaint);
  } catch (...) {
    Report(QStringLiteral("不明な例外が発生しました"), inPaint);
  }
  return false;
}

QString VelmoraApplication::ErrorText(const QString& message) {
  if (!message.isEmpty() && message.back() > QLatin1Char('.')) return message + QLatin1Char('.');
  return message;
}

void VelmoraApplication::ShowErrorBox(const QString& text) {
  QMessageBox::critical(activeWindow(), QString::fromLatin1(kTitle), text);
}

void VelmoraApplication::Report(const QString& message, bool deferred) {
  const QString text = ErrorText(message);
  auto show = [this, text] {
    if (report_) {
      report_(text);
    } else {
      ShowErrorBox(text);
    }
  };
  if (deferred) {
    QTimer::singleShot(0, this, show);
  } else {
    show();
  }
}
