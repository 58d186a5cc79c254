// Every sentence the window says, in Japanese and in English, in one table
// so that a translator finds them together.
//
// The language is the user's, chosen by base/language.h as the renderer
// chooses it.
//
// Texts take their values as %1, %2, … in order, as QString::arg does, so
// that a translation may put them elsewhere in its sentence.
#pragma once

#include "base/language.h"

#include <initializer_list>
#include <string>

namespace messages {

using Language = velmora::Language;

// Chosen from the environment on first use, unless a test set it.
Language Current();
void SetLanguage(Language language);

enum class Id {
  // Refusals to start, one line each after the program's name.
  kAddressSpace,      // limit KB, needed KB
  kThreadLimit,       // ulimit -u, threads needed
  kThreadError,       // the system's reason
  kStartOutOfMemory,
  kNoXDisplay,
  kXDisplayUnreachable,  // the display's name
  kNoWaylandDisplay,     // the socket's path
  kPlatformFailed,       // the platform's name, Qt's reason
  kCpuNotALevel,         // the value, this build's levels
  kCpuNotRunHere,        // the value, the highest level here
  kUnreported,
  // The core's errors in the error box.
  kBarPosition,  // bar's name, position, min, max
  kBarRotation,
  kBarRatio,
  kBarDensity,
  kLatticeKind,  // the kind, the kinds there are
  kColorType,    // the method, the methods there are
  kPaintBoxSize,
  kBitmapSize,
  kBitmapMemory,
  kRoundRange,
  kPictureSize,
  kCoordinate,
  kShape,
  kPlayback,
  kEmf,
  kPlainLayers,
  kExtendedParts,
  kSvgId,
  kDrawingError,
  kOutOfMemory,
  kResourceBusy,
  kNotPermitted,
  kSystemError,  // the error's number
  kUnknownException,
  // The window's own errors.
  kClipboard,             // the reason in parentheses
  kClipboardNone,         // the platform's name
  kClipboardOwnership,
  kCount
};

// The text in the current language as the table has it, %N unfilled; it
// takes no memory, for a report of memory running out.
const char* Template(Id id);
// The text in the current language, its %N filled in order.
std::string Text(Id id, std::initializer_list<std::string> values = {});
// The text in a given language.
std::string Text(Language language, Id id, std::initializer_list<std::string> values = {});

}  // namespace messages
