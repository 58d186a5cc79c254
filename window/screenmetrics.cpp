/*
 * Copies Qt's primary screen values into a plain struct, rounding the vertical logical dpi to the
 * nearest integer: 95.6 becomes 96.
 */
#include "screenmetrics.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

ScreenMetrics PrimaryScreenMetrics() {
  ScreenMetrics metrics;
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    metrics.geometry = screen->geometry();
    metrics.workAreaHeight = screen->availableGeometry().height();
    metrics.logicalDpi = static_cast<int>(std::lround(screen->logicalDotsPerInchY()));
  }
  return metrics;
}
