// cli/: the top group of velmora-render. The command line read and checked
// (render_options.h, animation_range.h), what --info prints (render_info.h;
// the numbers themselves and --json are the core's, numbers/), and main (velmora_render.cpp), which runs the
// outputs. It may include the core, Qt, encoders/ and files/; nothing
// includes it from those groups.
// May include: files/, encoders/.
//
// The command line of velmora-render, checked where it enters.
#pragma once

#include "cli/animation_range.h"
#include "encoders/printed_sheet.h"
#include "encoders/sheet_pdf.h"
#include "encoders/view_png.h"
#include "model/parameters.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace velmora {

// A command line that cannot be rendered; what() is one line for stderr.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct RenderOptions {
  Settings settings;  // the start state unless given
  int width = 698;  // the paint box of the window at its design size
  int height = 621;
  QString png;  // with --animate, a pattern with the frame number
  QString emf;
  QString emfLayers;
  bool annotate = false;  // the strongest beat drawn over the PNG
  QString svg;
  bool info = false;
  bool json = false;  // --info as one JSON object
  QString gif;
  std::optional<AnimationRange> animate;
  bool bounce = false;  // the animation runs back again
  int fps = 25;         // of the animated GIF
  QString pdf;
  QString holes;  // CSV of every hole, at the printed scale
  QString dxf;    // the same holes as DXF circles
  SheetChoice sheet = SheetChoice::Both;  // for --svg and --pdf
  Paper paper = Paper::A4;
  double pitchMm = 0;
  bool bare = false;  // the PDF's pages without marks, scale bar and caption  // dd printed this long; 0 when the paper sets the scale
  bool help = false;
  bool version = false;
};

// `arguments` includes the program name first, as QCoreApplication gives it.
// Throws UsageError naming the option and its valid range.
RenderOptions ParseRenderOptions(const QStringList& arguments);

QString RenderUsage();

}  // namespace velmora
