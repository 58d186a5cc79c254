// The paint box of the view: a widget without a picture of its own. Its owner
// draws on Canvas() while the paint signal runs, as a paint box's OnPaint does.
#pragma once

#include <QWidget>

class QPainter;

class PaintBox : public QWidget {
  Q_OBJECT

 public:
  explicit PaintBox(QWidget* parent = nullptr);

  // The painter of the paint in progress; null outside a paint.
  QPainter* Canvas() const { return canvas_; }
  // Told by the owner during a paint when it has drawn over the whole box.
  void Covered() { covered_ = true; }

 signals:
  void paint();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPainter* canvas_ = nullptr;
  bool covered_ = false;
};
