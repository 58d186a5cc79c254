#include "startupcheck.h"

#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>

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

std::string Printf(const char* format, long long a, long long b) {
  char line[256];
  std::snprintf(line, sizeof line, format, a, b);
  return line;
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
    return Printf("アドレス空間が足りないため起動できません（上限 ulimit -v %lld KB、起動には %lld KB 以上が必要です）。",
                  limit / 1024, needed);
  }
  if (const int error = StartThreads(threads); error != 0) {
    const long long limit = Limit(RLIMIT_NPROC);
    if (error == EAGAIN && limit >= 0) {
      return Printf("スレッドを作れないため起動できません（プロセス数の上限 ulimit -u %lld、起動にはこのプログラムだけで %lld 個が必要です）。",
                    limit, threads + 1);
    }
    return std::string("スレッドを作れないため起動できません（") + std::strerror(error) + "）。";
  }
  return {};
}

std::string OutOfMemory() { return "メモリが足りないため起動できません。"; }

}  // namespace startup
