#include "startupcheck.h"

#include "messages.h"
#include "model/settings.h"
#include "raster/simd/dispatch.h"

#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace startup {
namespace {

// The soft limit, or -1 when there is none.
long long Limit(int resource) {
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return -1;
  return static_cast<long long>(limit.rlim_cur);
}

// The address space the process takes now, in KB; 0 when unknown.
long long AddressSpaceKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmSize:", 0) == 0) return std::atoll(line.c_str() + 7);
  }
  return 0;
}

// Whether `kb` more of address space can be had now. The mapping is never
// touched and may not be accessed, so it costs no memory, only room under
// the limit that `ulimit -v` sets.
bool HaveAddressSpace(long long kb) {
  const std::size_t bytes = static_cast<std::size_t>(kb) * 1024;
  void* p = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return false;
  munmap(p, bytes);
  return true;
}

// Threads that wait until all of them have started, so that they count
// against the limit together, as the window's threads do.
struct Gate {
  std::mutex mutex;
  std::condition_variable opened;
  bool open = false;
};

void* WaitAtGate(void* arg) {
  auto* gate = static_cast<Gate*>(arg);
  std::unique_lock<std::mutex> lock(gate->mutex);
  gate->opened.wait(lock, [gate] { return gate->open; });
  return nullptr;
}

// 0 when `count` threads run at once; otherwise the error of the first
// that could not be started.
int StartThreads(int count) {
  Gate gate;
  std::vector<pthread_t> threads(static_cast<std::size_t>(count));
  int started = 0, error = 0;
  while (started < count) {
    error = pthread_create(&threads[started], nullptr, WaitAtGate, &gate);
    if (error != 0) break;
    ++started;
  }
  {
    std::lock_guard<std::mutex> lock(gate.mutex);
    gate.open = true;
  }
  gate.opened.notify_all();
  for (int i = 0; i < started; ++i) pthread_join(threads[i], nullptr);
  return error;
}

// The address space a thread's stack takes: the stack limit, as the C
// library sizes a new thread's stack from it, or its own 2 MiB without one.
long long StackKb() {
  const long long limit = Limit(RLIMIT_STACK);
  return limit > 0 ? limit / 1024 : 2048;
}

}  // namespace

void ShareOneHeapUnderLimit() {
  if (Limit(RLIMIT_AS) >= 0) mallopt(M_ARENA_MAX, 1);
}

int ThreadsNeeded(int processorThreads) {
  const int n = std::max(processorThreads, 1);
  const int pooled = n <= 4 ? n : std::clamp(n / 2, 4, 8);
  return 3 + pooled + (n > 1 ? 1 : 0);
}

std::string MissingResource() {
  const int processorThreads = static_cast<int>(std::thread::hardware_concurrency());
  // One more than the window runs, so that a start on the very edge of the
  // limit is refused rather than left waiting for a thread.
  const int threads = ThreadsNeeded(processorThreads) + 1;
  const long long headroomKb = kHeadroomKb + threads * StackKb();
  // First the address space: with it short, a thread fails for want of room
  // for its stack, and the limit to name is the one on memory.
  if (!HaveAddressSpace(headroomKb)) {
    const long long limit = Limit(RLIMIT_AS);
    if (limit < 0) return OutOfMemory();
    // Rounded up to the next 10,000 KB, a figure to give ulimit.
    const long long needed = (AddressSpaceKb() + headroomKb + 9999) / 10000 * 10000;
    return messages::Text(messages::Id::kAddressSpace, {std::to_string(limit / 1024), std::to_string(needed)});
  }
  if (const int error = StartThreads(threads); error != 0) {
    const long long limit = Limit(RLIMIT_NPROC);
    if (error == EAGAIN && limit >= 0) {
      return messages::Text(messages::Id::kThreadLimit, {std::to_string(limit), std::to_string(threads + 1)});
    }
    return messages::Text(messages::Id::kThreadError, {std::strerror(error)});
  }
  return {};
}

std::string OutOfMemory() { return messages::Text(messages::Id::kStartOutOfMemory); }

std::string RefusedCpuLevel() {
  const std::optional<velmora::LevelRefusal> refusal = velmora::RefusedLevel(std::getenv("VELMORA_CPU"));
  if (!refusal) return {};
  if (refusal->kind == velmora::LevelRefusal::kNotRunHere) {
    return messages::Text(messages::Id::kCpuNotRunHere,
                          {refusal->requested, velmora::LevelName(velmora::HighestLevelHere())});
  }
  // "baseline, avx2 and avx512" in English, "baseline、avx2、avx512" in Japanese.
  const bool japanese = messages::Current() == messages::Language::kJapanese;
  const std::vector<velmora::CpuLevel> built = velmora::BuildLevels();
  std::string levels;
  for (std::size_t i = 0; i < built.size(); ++i) {
    if (i > 0) levels += japanese ? "、" : i + 1 == built.size() ? " and " : ", ";
    levels += velmora::LevelName(built[i]);
  }
  return messages::Text(messages::Id::kCpuNotALevel, {refusal->requested, levels});
}

std::string VersionText() { return "velmora-simulator " VELMORA_VERSION "\n"; }

std::string HelpText() {
  const auto range = [](const velmora::ScrollRange& r, int start) {
    return std::to_string(r.Min) + ".." + std::to_string(r.Max) + ", at start " + std::to_string(start);
  };
  const velmora::ScrollPositions start;
  return "Usage: velmora-simulator [--help | --version] [Qt's options]\n"
         "Shows the moire of two perforated sheets in a window.\n"
         "\n"
         "Options:\n"
         "  -h, --help     Show this help.\n"
         "  --version      Show the version.\n"
         "Qt's own options (such as -platform NAME) are Qt's; other arguments are ignored.\n"
         "\n"
         "Scroll bars: rotation in half degrees (" + range(velmora::kRotationRange, start.rotation) +
         "), ratio in hundredths of shrink (" + range(velmora::kRatioRange, start.ratio) +
         "), density in pitches across (" + range(velmora::kDensityRange, start.density) + ").\n"
         "\n"
         "Keys (on the focused scroll bar):\n"
         "  Up, Left                 Lower the position by 1.\n"
         "  Down, Right              Raise the position by 1.\n"
         "  Page Up, Page Down       Lower or raise the position by 1.\n"
         "  Home, End                Go to the lowest or the highest position.\n"
         "  Tab, Shift+Tab           Move to the next or the previous scroll bar.\n"
         "The buttons take the mouse only.\n"
         "\n"
         "Environment:\n"
         "  LC_ALL, LC_MESSAGES, LANG, LANGUAGE\n"
         "                           The messages' language, as gettext reads them: Japanese\n"
         "                           for ja*, English otherwise.\n"
         "  VELMORA_CPU              Force a level of the vector paths: " + [] {
           std::string levels;
           for (const velmora::CpuLevel level : velmora::BuildLevels()) {
             levels += (levels.empty() ? "" : ", ") + std::string(velmora::LevelName(level));
           }
           return levels;
         }() + ".\n"
         "  QT_QPA_PLATFORM          Qt's platform: xcb (X11) or wayland.\n"
         "  DISPLAY, WAYLAND_DISPLAY The X display, or the Wayland socket.\n"
         "\n"
         "Exit status:\n"
         "  0  The window was closed, or --help or --version answered.\n"
         "  1  The window could not start: no display, too low a limit (ulimit -v, ulimit -u),\n"
         "     no memory, or a VELMORA_CPU it cannot meet; one line on standard error says why.\n";
}

std::string PlatformFailure(const std::string& platform, const std::string& qtReason) {
  const auto env = [](const char* name) {
    const char* value = std::getenv(name);
    return std::string(value ? value : "");
  };
  if (platform == "xcb") {
    const std::string display = env("DISPLAY");
    if (display.empty()) return messages::Text(messages::Id::kNoXDisplay);
    return messages::Text(messages::Id::kXDisplayUnreachable, {display});
  }
  if (platform.rfind("wayland", 0) == 0) {
    // Where the client library looks: WAYLAND_DISPLAY, "wayland-0" without
    // it, under XDG_RUNTIME_DIR unless it is a path of its own.
    std::string socket = env("WAYLAND_DISPLAY");
    if (socket.empty()) socket = "wayland-0";
    if (socket.front() != '/') {
      const std::string runtime = env("XDG_RUNTIME_DIR");
      socket = (runtime.empty() ? std::string("$XDG_RUNTIME_DIR") : runtime) + "/" + socket;
    }
    struct stat info {};
    if (stat(socket.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) {
      return messages::Text(messages::Id::kNoWaylandDisplay, {socket});
    }
  }
  return messages::Text(messages::Id::kPlatformFailed, {platform.empty() ? "?" : platform, qtReason});
}

}  // namespace startup
