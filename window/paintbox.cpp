#include "paintbox.h"

#include <QPainter>

PaintBox::PaintBox(QWidget* parent) : QWidget(parent) {
  // The owner's bitmap covers the whole box; Qt need not fill the
  // background under it first, a fill as large as the picture on every step
  // of a scroll bar. Where it does not cover the box, paintEvent fills it.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void PaintBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // A handler may throw out of the paint; the canvas must not outlive it,
  // and a box left unpainted shows the window's colour, not old pixels.
  struct Reset {
    PaintBox& box;
    QPainter& painter;
    ~Reset() {
      if (!box.covered_) painter.fillRect(box.rect(), box.palette().window());
      box.canvas_ = nullptr;
    }
  } reset{*this, painter};
  canvas_ = &painter;
  covered_ = false;
  emit paint();
}
