#include "hints.h"

#include <QCursor>
#include <QEvent>
#include <QToolTip>

DelayedHints::DelayedHints(std::initializer_list<QWidget*> widgets, int showAfterMs,
                           int hideAfterMs, QObject* parent)
    : QObject(parent), hideAfterMs_(hideAfterMs) {
  wakeUp_.setSingleShot(true);
  wakeUp_.setInterval(showAfterMs);
  connect(&wakeUp_, &QTimer::timeout, this, [this] {
    if (pending_ && pending_->underMouse()) Show(pending_);
  });
  for (QWidget* widget : widgets) widget->installEventFilter(this);
}

bool DelayedHints::eventFilter(QObject* watched, QEvent* event) {
  auto* widget = static_cast<QWidget*>(watched);
  switch (event->type()) {
    case QEvent::Enter:
      pending_ = widget;
      // Moving straight from one hinted widget to another swaps the hint at
      // once instead of waiting again.
      if (shown_ && shown_ != widget && QToolTip::isVisible()) {
        Show(widget);
      } else {
        wakeUp_.start();
      }
      break;
    case QEvent::Leave:
      if (pending_ == widget) wakeUp_.stop();
      break;
    case QEvent::MouseButtonPress:
      wakeUp_.stop();
      QToolTip::hideText();
      break;
    case QEvent::ToolTip:
      // The toolkit's own hint would come with its own delays, and not at all
      // on a disabled widget.
      return true;
    default:
      break;
  }
  return false;
}

void DelayedHints::Show(QWidget* widget) {
  shown_ = widget;
  QToolTip::showText(QCursor::pos(), widget->toolTip(), widget, QRect(), hideAfterMs_);
}
