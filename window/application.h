// The application object: title, version, Qt's Japanese texts, and the one
// place where an exception that escapes an event handler is reported.
#pragma once

#include <QApplication>
#include <QString>

#include <functional>

class VelmoraApplication : public QApplication {
  Q_OBJECT

 public:
  static constexpr const char* kTitle = "VelmoraSimulator";

  VelmoraApplication(int& argc, char** argv);

  // Delivers the event; an exception from its handler ends that handler only,
  // is reported, and the program goes on.
  bool notify(QObject* receiver, QEvent* event) override;

  // The text of the error report: a full stop is appended unless the message
  // already ends in a character whose code is at most that of '.'.
  static QString ErrorText(const QString& message);

  // Receives the text of each report; an empty function restores the error
  // box. Lets a test watch the reports without a modal box.
  using ErrorReport = std::function<void(const QString& text)>;
  void SetErrorReport(ErrorReport report) { report_ = std::move(report); }

  // The critical message box titled with the application title.
  static void ShowErrorBox(const QString& text);

 private:
  void Report(const QString& message, bool deferred);

  ErrorReport report_;
};
