// The renderer's lines without Qt: the table of both languages and its %N
// filled from plain strings, for the page's file writers as well as for
// velmora-render (render_messages.h). Texts are UTF-8.
#pragma once

#include "base/language.h"

#include <string>
#include <vector>

namespace velmora {

enum class Say {
  // The command line.
  kGivenTwice,             // option
  kNotAnIntegerIn,         // option, min, max, the value
  kNeedsFileName,          // option
  kMissingValueBeforeOption,  // option, its value's name, the next option
  kMissingValue,           // option, its value's name
  kTakesNoValue,           // option
  kUnknownOption,          // the argument
  kOneDashTooFew,          // the argument, the option meant
  kUnexpectedArgument,     // the argument
  kPatternValue,           // the lattices, the value
  kMethodValue,            // the methods, the value
  kSizeValue,              // the largest side, the value
  kAnnotateNeedsPng,
  kWholeBitmapSize,        // width, height, the largest side
  kNothingToDo,
  kFpsNeedsGif,
  kBounceNeedsAnimate,
  kAnimatedBarSetTwice,    // the bar
  kAnimateNeedsOutput,
  kOnePictureOnly,         // option
  kFramePattern,           // the value
  kAnimateForm,            // the value
  kAnimateFromTo,          // the bar, min, max, the value
  kAnimateStep,            // the bar, the largest step, the value
  kSheetValue,             // the value
  kSheetNeedsOutput,
  kShowsBothSheets,        // option, the sheet
  kPageAndPitch,
  kSizingNeedsOutput,      // option
  kBareNeedsPdf,
  kPageValue,              // the value
  kPitchValue,             // the largest pitch, the largest page, the value
  // The page's requests for files (web/velmora_files.cpp).
  kKindValue,              // the value
  kNoAnnotateOnPage,
  kNoFramesOnPage,
  kCpuNotALevel,           // the value, this build's levels
  kCpuNotRunHere,          // the value, the highest level here
  // Files and standard output.
  kBinaryOnTerminal,       // option
  kTextAndFileOnStandardOutput,  // --info or --json, option
  kTwoOnStandardOutput,    // option, option
  kSameFile,               // option, option, the name
  kGifSameAsFrame,         // frame number, the name
  kCannotWriteFile,        // option, the name, the reason
  kCannotWriteStandardOutput,  // option, the reason
  kStandardOutputFailed,   // the reason
  kStandardOutputClosed,
  kItIsClosed,
  kFileReplaced,
  // The core's errors, by their kind, in Japanese; in English the core's
  // own what() is said, as it always was.
  kBarPosition,            // the bar, position, min, max
  kBarRotation,
  kBarRatio,
  kBarDensity,
  kLatticeKind,            // the kind
  kColorType,              // the method
  kPaintBoxSize,           // width, height
  kBitmapSize,             // width, height, the largest side
  kBitmapMemory,           // width, height
  kRoundRange,
  kPictureSize,            // the side
  kCoordinate,             // the coordinate, the limit
  kShape,
  kPlayback,
  kEmf,
  kPlainLayers,
  kExtendedParts,
  kSvgId,
  kCount
};

// The text of `id` in `language`, its %N filled from `values`; empty for a
// core error's row in English, which is the core's what().
std::string SayIn(Language language, Say id, const std::vector<std::string>& values = {});

// A list of names as the language joins them: "a, b or c" in English,
// "a、b、c" in Japanese; `last` is the English word before the last name.
std::string JoinNamesIn(Language language, const std::vector<std::string>& names, const char* last = "or");

}  // namespace velmora
