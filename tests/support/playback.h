// Playing a recorded picture in parts, for the tests and the benchmark: the
// way the view was once painted, kept to hold the fast fillers and the
// fused whitening to the plain playing of raster/play.h on whole pictures.
//
// A Playback turns the records into shapes in pixel space, in runs that can
// be compiled on different threads, and sorts them into horizontal bands that
// can be played independently, in any order or on different threads; each
// pixel sees the same sequence of operations as in one pass over the bitmap.
// Use, step by step on the caller's own threads:
//   1. p.Prepare(picture, dest, W, H, bandHeight, runs[, replacement]);
//   2. p.CompileRun(i) for every run i < RunCount(), on any threads;
//   3. when all runs are compiled, p.PlayBand(bitmap, b) for every band b,
//      on any threads.
// Compile does 1 and 2 on the calling thread. A Playback can be prepared
// again; it keeps its buffers.
//
// With a replacement, every pixel of the band that ends up in its `from`
// colour becomes its `to` colour after the shapes, as a pass of
// TBitmap::ReplaceColorRows would leave it. Where that gives the same pixels,
// the merges write `to` directly instead and the pass is saved: when the band
// is cleared to a colour other than `from`, and every shape is either a copy
// in a colour other than `from` or a merge that cannot take a pixel away from
// `from` or `to`.
#pragma once

#include "picture/metafile.h"
#include "raster/bitmap.h"
#include "raster/play.h"
#include "raster/shapes.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace velmora {

class Playback {
 public:
  // Throws std::invalid_argument when the destination's aspect differs from
  // the picture's (only uniform scaling is supported).
  void Prepare(const TMetafile& picture, const TRect& dest, int bitmapWidth, int bitmapHeight,
               int bandHeight, int runs,
               std::optional<std::pair<TColor, TColor>> replacement = std::nullopt);
  int RunCount() const { return runCount_; }
  void CompileRun(int index);
  void Compile(const TMetafile& picture, const TRect& dest, int bitmapWidth, int bitmapHeight,
               int bandHeight);

  // How the bands are filled: the fastest filler, whose merges turn `from`
  // into `to` as they write where that gives the same pixels (the default);
  // the fastest filler with the replacement always a pass of its own; or the
  // plain reference filler (raster/shapes.h), and the replacement a pass of
  // its own.
  enum class Filling : std::uint8_t { Fused, Fast, Reference };
  void SetFilling(Filling filling) { filling_ = filling; }

  int BandCount() const { return bandCount_; }
  // Rows [BandTop, BandBottom) of band `index`.
  int BandTop(int index) const { return index * bandHeight_; }
  int BandBottom(int index) const;

  // Applies every shape that touches the band, in recorded order, and then
  // the replacement. With a `clear` colour the band's rows are first filled
  // with it, except where the first shape is an opaque box that overwrites
  // them anyway.
  void PlayBand(TBitmap& bitmap, int index, std::optional<TColor> clear = std::nullopt) const;

 private:
  using State = PlayState;
  // Shapes of a run, kept between pictures.
  class ShapeBuffer {
   public:
    // Room for n shapes; forgets those held.
    void Reset(std::size_t n) {
      if (n > capacity_) {
        data_ = std::make_unique<RasterShape[]>(n);
        capacity_ = n;
      }
      size_ = 0;
    }
    // Only within the room of the last Reset. Field by field: a shape just
    // made is often still in the store buffer, and only loads as wide as its
    // stores are forwarded.
    void Add(const RasterShape& s) {
      static_assert(sizeof(RasterShape) == 56, "Add copies every field of a shape");
      RasterShape& d = data_[size_++];
      d.cx = s.cx;
      d.cy = s.cy;
      d.r = s.r;
      d.unitP = s.unitP;
      d.c0 = s.c0;
      d.x0 = s.x0;
      d.y0 = s.y0;
      d.x1 = s.x1;
      d.y1 = s.y1;
      d.color = s.color;
      d.kind = s.kind;
      d.op = s.op;
    }
    const RasterShape* begin() const { return data_.get(); }
    const RasterShape* end() const { return data_.get() + size_; }
    const RasterShape* data() const { return data_.get(); }
    std::size_t size() const { return size_; }

   private:
    std::unique_ptr<RasterShape[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
  };

  // A run of consecutive records and the shapes made of them.
  struct Run {
    std::size_t begin = 0;
    std::size_t end = 0;
    State start;  // the state before the run's first record
    ShapeBuffer shapes;  // in recorded order
    bool mergesMayReplace = true;     // see Prepare
    // Copies of the shapes touching each band, band after band, so a band
    // reads its shapes from one stretch of memory; only with many bands.
    std::vector<RasterShape> banded;
    std::vector<std::uint32_t> bandStart;  // bandCount_ + 1 offsets
    std::vector<std::uint32_t> fill;
    const RasterShape* BandBegin(int band, bool direct) const {
      return direct ? shapes.data() : banded.data() + bandStart[band];
    }
    std::size_t BandSize(int band, bool direct) const {
      return direct ? shapes.size() : bandStart[band + 1] - bandStart[band];
    }
  };

  // Up to this many bands play straight from the shapes, each skipping the
  // rows of the others: cheaper than sorting the shapes into bands.
  static constexpr int kDirectBands = 2;
  bool Direct() const { return bandCount_ <= kDirectBands; }

  const TMetafile* picture_ = nullptr;
  PictureMapping map_;  // the picture onto the bitmap, and its bounds
  std::vector<Run> runs_;
  std::optional<ColorReplacement> replacement_;
  Filling filling_ = Filling::Fused;
  int runCount_ = 0;
  int width_ = 0;
  int height_ = 0;
  int bandHeight_ = 1;
  int bandCount_ = 0;
};

}  // namespace velmora
