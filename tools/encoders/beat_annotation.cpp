/*
 * Places four strokes from the view's centre by two perpendicular unit vectors made from the
 * fringe angle.
 */
#include "encoders/beat_annotation.h"

#include <QPainter>
#include <QPen>

#include <cmath>
#include <numbers>

namespace velmora {

void AnnotateBeat(QImage& image, const TRect& view, double directionDegrees, double periodPixels) {
  QPainter painter(&image);
  // Crisp, as the view is: a line one pixel wide that a viewer can follow.
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setClipRect(QRect(view.Left, view.Top, view.Width(), view.Height()));
  painter.setPen(QPen(QColor::fromRgb(kAnnotationColour), 1, Qt::SolidLine, Qt::FlatCap));
  const double a = directionDegrees * std::numbers::pi / 180;
  // At 0 degrees these are (1, 0) and (0, 1), so the ruler runs down the image.
  const QPointF along(std::cos(a), std::sin(a)), across(-std::sin(a), std::cos(a));
  const QPointF centre((view.Left + view.Right) / 2.0, (view.Top + view.Bottom) / 2.0);
  // A whole diagonal each way passes the view's edge at any angle; the clip trims the rest.
  const double reach = std::hypot(view.Width(), view.Height());
  painter.drawLine(centre - along * reach, centre + along * reach);
  const QPointF end = centre + across * periodPixels;
  // Half a tick's length: 8 pixels in a view 800 wide, 3 at 300 or less.
  const double tick = std::max(3.0, view.Width() / 100.0);
  painter.drawLine(centre, end);
  painter.drawLine(end - along * tick, end + along * tick);
  painter.drawLine(centre - along * tick, centre + along * tick);
}

}  // namespace velmora
