// encoders/: the middle group of velmora-render. What turns the core's
// bitmaps and pictures into the bytes of an output: the GIF writer, the
// printed sheets and their PDF, and the animation's frames rendered and
// encoded on two threads. It includes the core (pattern/), Qt, giflib and
// files/; never cli/.
// May include: files/.
//
// Rendering an animation: one frame per position of the animated scroll bar,
// each rendered by the redraw and encoded on a second thread while the next
// one renders (on the calling thread where there are no threads, as in the
// page's WebAssembly). It knows neither files nor Qt: velmora-render and
// the page both make their GIFs with it.
#pragma once

#include "encoders/gif_writer.h"
#include "export/png_writer.h"
#include "model/parameters.h"

#include <functional>
#include <vector>

namespace velmora {

// What an animation draws: the settings of its frames in order, all of one
// drawing method (the GIF has one palette), and the view they are drawn
// into.
struct AnimationFrames {
  std::vector<Settings> frames;
  int width = 0;
  int height = 0;
  int fps = 25;  // of the animated GIF
};

// Takes frame `number` as PNG: `encode` hands the file's bytes, in order,
// to the sink it is given. Called on the encoding threads, a frame at a
// time on each.
using FramePng = std::function<void(int number, const std::function<void(const PngSink&)>& encode)>;

// Where the frames go; either or both.
struct AnimationOutputs {
  GifSink gif;      // empty for none
  FramePng png;     // empty for none
  // Told how many frames are written, of how many, after each; empty for
  // none.
  std::function<void(int done, int total)> progress;
};

// Renders the frames and writes them. When it returns every frame and the
// GIF are written in full; it throws what the sinks throw, and
// std::invalid_argument, before anything is drawn, for no frames or frames
// of more than one method.
void RenderAnimation(const AnimationFrames& frames, const AnimationOutputs& outputs);

}  // namespace velmora
