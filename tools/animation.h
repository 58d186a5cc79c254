// Rendering an animation: one frame per position of the animated scroll bar,
// each rendered by the redraw and encoded on a second thread while the next
// one renders.
#pragma once

#include "frame_files.h"
#include "gif_writer.h"
#include "interruption.h"
#include "render_options.h"

namespace velmora {

// Where the frames go; either or both.
struct AnimationOutputs {
  GifSink gif;  // empty for none
  FrameFiles* png = nullptr;
};

// Renders o.animate's frames at o's size and writes them, with a progress
// line while standard error is a terminal. Checks `interruption` between
// frames. The outputs are complete when it returns; it throws UsageError
// when one cannot be written.
void RenderAnimation(const RenderOptions& o, const AnimationOutputs& outputs,
                     const InterruptionScope& interruption);

}  // namespace velmora
