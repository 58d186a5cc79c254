#include "files/interruption.h"

#include <atomic>
#include <cstdlib>

namespace velmora {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
std::atomic<int> caught{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

void Catch(int signal) { caught.store(signal); }

}  // namespace

InterruptionScope::InterruptionScope() {
  caught.store(0);
  struct sigaction action {};
  action.sa_handler = Catch;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int i = 0; i < 3; ++i) {
    sigaction(kSignals[i], nullptr, &saved_[i]);
    // A signal the caller chose to ignore (nohup, a background job) stays ignored.
    if (saved_[i].sa_handler != SIG_IGN) sigaction(kSignals[i], &action, nullptr);
  }
}

InterruptionScope::~InterruptionScope() {
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &saved_[i], nullptr);
}

void InterruptionScope::Check() const {
  if (const int s = caught.load()) throw Interrupted(s);
}

void EndBySignal(int signal) {
  std::signal(signal, SIG_DFL);
  std::raise(signal);
  // Only if the signal is blocked or ignored by the parent's wish.
  std::_Exit(128 + signal);
}

}  // namespace velmora
