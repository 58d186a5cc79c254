// The application object: title, version, Qt's Japanese texts, and the
// reporting of an exception that ends an event handler.
//
// Every handler runs through Guarded(), which catches what it throws and
// reports it there, so that no exception passes through Qt's event handling;
// notify() catches only what slips past, as a last resort.
#pragma once

#include <QApplication>
#include <QString>

#include <functional>
#include <memory>

class VelmoraApplication : public QApplication {
  Q_OBJECT

 public:
  static constexpr const char* kTitle = "VelmoraSimulator";

  VelmoraApplication(int& argc, char** argv);

  // Delivers the event; an exception that escapes a handler all the same
  // ends that handler only, is reported, and the program goes on.
  bool notify(QObject* receiver, QEvent* event) override;

  // The text of the error report: a full stop is appended, "。" after a
  // Japanese character (none after "。", "！" or "？"), otherwise '.' unless
  // the message already ends in a character whose code is at most that of '.'.
  static QString ErrorText(const QString& message);

  // Receives the text of each report in place of the error box. Lets a test
  // watch the reports without a modal box, or make showing one fail; an
  // empty function restores the error box.
  using ErrorReport = std::function<void(const QString& text)>;
  void SetErrorReport(ErrorReport report) { report_ = std::move(report); }

  // The critical message box titled with the application title.
  static void ShowErrorBox(const QString& text);

  // Reports the exception being handled; to be called in a catch block. A
  // report from inside a paint waits until the paint is over: a modal box
  // would run a nested event loop while the window is being painted. When
  // the box cannot be shown, not even for want of memory, the message goes
  // to the standard error stream instead; reporting never throws.
  static void ReportCurrentException(bool inPaint) noexcept;

 private:
  void Show(const QString& text) noexcept;

  ErrorReport report_;
  // Memory held back for reporting: the error that is to be reported is
  // often a want of memory, and the box needs some to be built. Given up
  // while the box is built, taken again afterwards when it can be had; a
  // start without it goes on, as the box may still be built without it.
  std::unique_ptr<char[]> reserve_;
};

// Runs one event handler. An exception that it throws ends the handler and
// is reported here.
template <class Handler>
void Guarded(Handler&& handler, bool inPaint = false) noexcept {
  try {
    handler();
  } catch (...) {
    VelmoraApplication::ReportCurrentException(inPaint);
  }
}
