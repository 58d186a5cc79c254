// Hints (tool tips) with a fixed timing: shown after the mouse has rested on a
// widget for a while, hidden after a while, and shown on a disabled widget too.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <initializer_list>

class DelayedHints : public QObject {
  Q_OBJECT

 public:
  DelayedHints(std::initializer_list<QWidget*> widgets, int showAfterMs, int hideAfterMs,
               QObject* parent = nullptr);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Show(QWidget* widget);

  int hideAfterMs_;
  QTimer wakeUp_;
  QPointer<QWidget> pending_;  // the widget the mouse rests on
  QPointer<QWidget> shown_;    // the widget whose hint was shown last
};
