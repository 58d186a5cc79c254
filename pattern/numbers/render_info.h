// What is known about a rendered picture: the derived values, the view's
// scale and the moiré in numbers, and that as the JSON object that
// velmora-render's --json prints and the web page shows.
//
// Use:
//   RenderInfo info = DescribeRender(v, settings, W, H);  // after v.DrawVelmora(settings, W, H)
//   InfoJson(info)                                        // the whole object
#pragma once

#include "numbers/moire.h"
#include "render/redraw.h"

#include <string>
#include <vector>

namespace velmora {

struct RenderInfo {
  long double theta = 0;
  long double red = 1;
  int dd = 0;
  int rr = 0;
  int rr2 = 0;
  long discs = 0;  // per sheet
  int width = 0;   // the paint box, pixels
  int height = 0;
  long double pixelsPerUnit = 0;  // the view's scale
  std::vector<MoireFringes> moire;
  OpenAreas openArea;
  // The share of a disc about the centre where light passes both sheets:
  // its pixels under a hole of each, as the view paints the method's holes.
  long double lightThroughBoth = 0;
  // Those that fit the picture, strongest first, then those longer than it
  // (VisibleBeats).
  std::vector<VisibleBeat> beats;
};

RenderInfo DescribeRender(const Velmora& v, const Settings& settings, int W, int H);

// One JSON object; every real is the shortest decimal that reads back as
// the same double, and a family whose sheets coincide has null period and
// direction.
std::string InfoJson(const RenderInfo& info);

}  // namespace velmora
