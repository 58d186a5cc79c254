// What the window asks of the primary screen when it scales and places itself.
#pragma once

#include <QRect>

#include <functional>

struct ScreenMetrics {
  QRect geometry;          // the primary screen, device-independent pixels
  int workAreaHeight = 0;  // its height less docked bars such as a task bar
  int logicalDpi = 96;     // pixels per inch that text is laid out for
};

using ScreenMetricsSource = std::function<ScreenMetrics()>;

// The primary screen as the platform reports it; 96 dpi and an empty
// geometry when there is no screen.
ScreenMetrics PrimaryScreenMetrics();
