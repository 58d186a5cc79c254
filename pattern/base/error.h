// The core's errors: a kind and up to four numbers beside the English text of
// what(). A program that words its own messages (the window, in Japanese)
// reads the kind and the numbers; one that prints what() as it is
// (velmora-render) needs nothing else. Each error keeps its standard type, so
// a catch by std::invalid_argument and the like goes on working.
//
// Use:
//   throw Error<std::invalid_argument>(ErrorKind::kBitmapSize, "bitmap size ...", {W, H, max});
//   catch (const std::exception& e) {
//     if (const ErrorDetails* d = DetailsOf(e)) ... d->Kind(), d->Value(0) ...
//   }
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <exception>
#include <initializer_list>
#include <string>

namespace velmora {

// What went wrong, and the numbers each kind carries, in this order.
enum class ErrorKind {
  kPosition,      // a scroll-bar position out of range: bar (0 rotation, 1 ratio,
                  // 2 density), position, Min, Max
  kLatticeKind,   // a lattice kind that is no row of its table: its mode, or -1
  kColorType,     // a drawing method that is no row of its table: its ColorType, or -1
  kPaintBoxSize,  // a paint box with a negative side: W, H
  kBitmapSize,    // a bitmap side outside 0..max: width, height, max
  kBitmapMemory,  // no memory for a bitmap: width, height
  kRoundRange,    // a value to round that is not finite or beyond 32 bits
  kPictureSize,   // a picture side that is negative or cannot be played: side
  kCoordinate,    // a shape coordinate beyond what a picture holds: coordinate, limit
  kShape,         // a shape or pen that a picture cannot hold
  kPlayback,      // a picture that cannot be played onto the rectangle
  kEmf,           // the picture cannot be written as EMF
  kPlainLayers,   // the picture cannot be turned into plain coloured layers (SVG)
  kExtendedParts, // extended-real parts whose significand lacks its top bit
  kSvgId,         // a name that cannot be an SVG id
};

class ErrorDetails {
 public:
  ErrorDetails(ErrorKind kind, std::initializer_list<long long> values) : kind_(kind) {
    std::copy_n(values.begin(), std::min(values.size(), values_.size()), values_.begin());
  }
  virtual ~ErrorDetails() = default;

  ErrorKind Kind() const { return kind_; }
  long long Value(std::size_t i) const { return i < values_.size() ? values_[i] : 0; }

 private:
  ErrorKind kind_;
  std::array<long long, 4> values_{};
};

template <class StandardError>
class Error : public StandardError, public ErrorDetails {
 public:
  Error(ErrorKind kind, const std::string& message, std::initializer_list<long long> values = {})
      : StandardError(message), ErrorDetails(kind, values) {}
};

// The kind and numbers of a core error; null for any other exception.
inline const ErrorDetails* DetailsOf(const std::exception& e) {
  return dynamic_cast<const ErrorDetails*>(&e);
}

}  // namespace velmora
