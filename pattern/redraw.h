// The redraw: from the control positions to the vector picture Mfile and the
// view bitmap wbm.
//
// Use:
//   Velmora v;                          // start values: hexagonal, colour merge
//   v.DrawVelmora(positions, W, H);     // W x H: the paint box
//   v.Mfile->Records(), v.wbm           // what the window shows and copies
#pragma once

#include "bitmap.h"
#include "canvas.h"
#include "metafile.h"
#include "parameters.h"
#include "playback.h"

#include <memory>

namespace velmora {

// The largest centred square of a W x H paint box: hw = W div 2,
// hh = H div 2, s = min(hw, hh); (hw - s, hh - s)-(hw + s, hh + s).
TRect ViewSquare(int W, int H);

class Velmora : public DrawingParameters {
 public:
  Velmora();

  std::unique_ptr<TMetafile> Mfile;  // replaced at every redraw
  TBitmap wbm;                       // reused, resized at every redraw

  // Checks its input first (positions in range, mode 4 or 6, ColorType 2 or
  // 3, penMode matching ColorType, W and H not negative) and throws
  // std::invalid_argument for bad input before anything changes. A failure
  // after that, such as no memory for the bitmap, leaves the derived values
  // and Mfile of this redraw and wbm as far as it got.
  void DrawVelmora(const ScrollPositions& positions, int W, int H);

 private:
  Playback playback_;  // reused, with its buffers and helper thread
  // The picture before the current one: the next redraw records into it, so
  // its record storage is reused instead of grown afresh every time.
  std::unique_ptr<TMetafile> spare_;
};

}  // namespace velmora
