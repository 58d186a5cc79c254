// Every line velmora-render says on standard error, in Japanese and in
// English, in one table so that a translator finds them together. The
// language is the user's, chosen by base/language.h as the window chooses
// it. --help and the option names stay English: they are what is typed.
//
// Texts take their values as %1, %2, … in order, so that a translation may
// put them elsewhere in its sentence; a '%' followed by anything else (the
// "%04d" of a frame name) is kept as it is.
#pragma once

#include "base/language.h"

#include <QString>

#include <exception>
#include <initializer_list>
#include <string>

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

// This process's language, read from its environment once.
Language RenderLanguage();

// The text in the given or this process's language, UTF-8, its %N filled;
// empty for a core error's row in English, which is the core's what().
std::string Text(Language language, Say id, std::initializer_list<QString> values = {});
std::string Text(Say id, std::initializer_list<QString> values = {});

// What a failure says: a core error by its kind, any other by what().
std::string ErrorText(const std::exception& e);
std::string ErrorText(Language language, const std::exception& e);

// A list of names as the language joins them: "a, b or c" in English,
// "a、b、c" in Japanese; `last` is the English word before the last name.
QString JoinNames(const QStringList& names, const char* last = "or");

// The reason of an errno value as this process's language says it.
QString Reason(int error);

}  // namespace velmora
