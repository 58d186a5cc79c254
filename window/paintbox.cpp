#include "paintbox.h"

#include <QPainter>

PaintBox::PaintBox(QWidget* parent) : QWidget(parent) {}

void PaintBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // A handler may throw out of the paint; the canvas must not outlive it.
  struct Reset {
    QPainter*& canvas;
    ~Reset() { canvas = nullptr; }
  } reset{canvas_};
  canvas_ = &painter;
  emit paint();
}
