// What --info and --json print about a rendered picture: the derived values,
// the view's scale and the moiré fringes.
//
// Use:
//   RenderInfo info = DescribeRender(v, settings, W, H);  // after v.DrawVelmora(settings, W, H)
//   InfoText(info) or InfoJson(info)                      // the whole output
#pragma once

#include "cli/moire.h"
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
  // The share of the moving sheet's square where light passes both sheets,
  // counted from the colour-merge bitmap of the same view: its white pixels.
  long double lightThroughBoth = 0;
  std::vector<VisibleBeat> beats;  // strongest first
};

RenderInfo DescribeRender(const Velmora& v, const Settings& settings, int W, int H);

// Lines of "name: value".
std::string InfoText(const RenderInfo& info);
// One JSON object; every real is the shortest decimal that reads back as
// the same double, and a family whose sheets coincide has null period and
// direction.
std::string InfoJson(const RenderInfo& info);

}  // namespace velmora
