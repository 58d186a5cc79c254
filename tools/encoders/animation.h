// encoders/: the middle group of velmora-render. What turns the core's
// bitmaps and pictures into the bytes of an output: the GIF writer, the
// printed sheets and their PDF, and the animation's frames rendered and
// encoded on two threads. It includes the core (pattern/), Qt, giflib and
// files/; never cli/.
// May include: files/.
//
// Rendering an animation: one frame per position of the animated scroll bar,
// each rendered by the redraw and encoded on a second thread while the next
// one renders.
#pragma once

#include "encoders/gif_writer.h"
#include "files/frame_files.h"
#include "model/parameters.h"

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

// Where the frames go; either or both.
struct AnimationOutputs {
  GifSink gif;  // empty for none
  FrameFiles* png = nullptr;
};

// Renders the frames and writes them, with a progress line while standard
// error is a terminal. When it returns every frame and the GIF are written
// in full, for the OutputFiles they belong to to put in place; it throws
// OutputError when one cannot be written, and std::invalid_argument, before
// anything is drawn, for no frames or frames of more than one method.
void RenderAnimation(const AnimationFrames& frames, const AnimationOutputs& outputs);

}  // namespace velmora
