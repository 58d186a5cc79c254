// What the window needs of the system, checked before Qt starts.
//
// Qt does not survive running short at start: without the address space for
// its platform plugin it aborts, with an allocation failing in a paint it may
// crash, and when its thread pool or its D-Bus connection cannot start a
// thread it waits for that thread for ever, leaving a black window. So the
// program first makes sure that the threads and the address space that a
// start takes can be had, and otherwise ends with one line that names what
// is short.
#pragma once

#include <string>

namespace startup {

// Threads the window runs besides the main one: Qt's X11 event reader, its
// D-Bus connection, one that Qt starts for a moment while the window first
// shows, the pooled threads Qt paints large areas with (as many as the
// processor has threads, but from 4 up only half of them, at most 8), and
// the redraw's second thread where there is a second core.
int ThreadsNeeded(int processorThreads);

// Address space that must still be free when the program starts besides
// the threads' stacks: what the platform plugin, the fonts, the bitmap and
// the first paint take, with a margin, so that the window starts whole or
// not at all.
constexpr long long kHeadroomKb = 72 * 1024;

// Under a limit on address space, keeps every thread's allocations in the
// one heap. The C library otherwise gives each new thread a heap of its own
// that reserves 64 MiB of address space: under a limit that leaves room for
// a few of them, those reservations took the room that the bitmap needed
// moments later, while a lower limit, which left no room for them, worked.
// To be called before any thread starts.
void ShareOneHeapUnderLimit();

// Empty when the start can go on; otherwise the reason, one line in the
// user's language without the program's name, such as the limit that is
// too low.
std::string MissingResource();

// The message for a want of memory that escapes the start all the same.
std::string OutOfMemory();

// VELMORA_CPU's refusal in the user's language, or empty when the value is
// met (or not set): checked before the window starts rather than at its
// first redraw, which would end the program behind an open window.
std::string RefusedCpuLevel();

// What --help and --version print; both are answered before Qt starts, so
// that they need no display.
std::string HelpText();
std::string VersionText();

// Why Qt could not start its platform, from the platform it tried (its
// name as in "Could not load the Qt platform plugin \"xcb\"") and the
// environment: the X display that is unset or cannot be reached, the
// Wayland socket that is missing, or the platform and Qt's first word on it.
std::string PlatformFailure(const std::string& platform, const std::string& qtReason);

}  // namespace startup
