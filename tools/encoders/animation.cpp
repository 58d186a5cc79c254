#include "encoders/animation.h"

#include "encoders/gif_writer.h"
#include "encoders/view_density.h"
#include "export/png_writer.h"
#include "render/redraw.h"
#include "threads/worker.h"

#include <cstdint>
#include <optional>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace velmora {
namespace {

// One of the threads that encode frames: each has its frame and its encoder,
// so two frames can be encoded at once while a third renders.
struct Lane {
  int number = -1;                    // the frame held, -1 for none
  std::vector<std::uint8_t> indices;  // places in the view's colours
  std::optional<GifFrameEncoder> gif;
  const std::vector<std::uint8_t>* encoded = nullptr;  // the GIF blocks of the frame
  std::unique_ptr<Worker> worker;  // none where no thread can be had: encoded at once
};

}  // namespace

void RenderAnimation(const AnimationFrames& o, const AnimationOutputs& outputs) {
  const int count = static_cast<int>(o.frames.size());
  if (count == 0) throw std::invalid_argument("an animation needs a frame");
  const DrawingMethod& method = *o.frames.front().method;
  for (const Settings& frame : o.frames) {
    if (frame.method != &method) throw std::invalid_argument("the frames of an animation share one drawing method");
  }
  const std::size_t size = static_cast<std::size_t>(o.width) * o.height;
  const std::vector<Pixel> colours = ViewColours(method);

  Velmora v;

  std::optional<GifWriter> gif;
  if (outputs.gif) {
    gif.emplace(outputs.gif, o.width, o.height, colours, true);
  }
  // PNG frames carry the same few colours as a palette: exact, and a
  // fraction of the data to compress. Each lane's frame is compressed on
  // its own thread: the two lanes already keep the cores busy.
  const PngFormat png{o.width, o.height, colours, DotsPerMetre(kViewDpi)};

  auto encode = [&](Lane& lane) {
    if (gif) lane.encoded = &lane.gif->Encode(lane.indices.data(), FrameDelay(lane.number, o.fps));
    if (outputs.png) {
      outputs.png(lane.number, [&](const PngSink& sink) {
        PngWriter writer(png, sink, 1);
        writer.AddIndexedRows(lane.indices.data(), o.width, o.height);
        writer.Finish();
      });
    }
  };

  // Frames go to the lanes in turn, and their GIF blocks are written in the
  // same order as each lane is collected before it takes its next frame.
  // The lanes are declared last, so that on the way out they finish their
  // frames before the writers they use go.
  int written = 0;
  Lane lanes[2];
  auto collect = [&](Lane& lane) {
    if (lane.number < 0) return;
    if (lane.worker) lane.worker->Wait();
    if (gif) gif->AddEncoded(*lane.encoded);
    lane.number = -1;
    ++written;
    if (outputs.progress) outputs.progress(written, count);
  };
  for (Lane& lane : lanes) {
    lane.indices.resize(size);
    if (gif) lane.gif.emplace(o.width, o.height, colours, true);
    try {
      lane.worker = std::make_unique<Worker>();
    } catch (const std::system_error&) {
      // No thread to be had: this lane's frames are encoded in turn with
      // the drawing, into the same bytes.
    }
  }
  for (int i = 0; i < count; ++i) {
    Lane& lane = lanes[i % 2];
    v.DrawVelmora(o.frames[i], o.width, o.height);
    collect(lane);
    if (!IndexPixels(v.wbm, colours, lane.indices.data())) {
      throw std::logic_error("a frame holds a colour the view cannot have");
    }
    lane.number = i;
    if (lane.worker) {
      lane.worker->Start([&encode, &lane] { encode(lane); });
    } else {
      encode(lane);
    }
  }
  collect(lanes[count % 2]);
  collect(lanes[(count + 1) % 2]);
  if (gif) gif->Finish();
}

}  // namespace velmora
