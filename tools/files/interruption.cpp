#include "files/interruption.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace velmora {
namespace {

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

// Who may touch the list of temporary files. A thread holds kBusy while it
// changes the list or renames the files, and another that wants it waits; an
// interrupt takes kDying from kIdle, removes what is listed and ends the
// process. An interrupt that finds kBusy leaves its signal in gPending for
// the busy thread, which acts on it as it leaves kBusy.
enum State : int { kIdle, kBusy, kDying };
std::atomic<int> gState{kIdle};
std::atomic<int> gPending{0};
// Paths; read by an interrupt only in kDying. Never destroyed, so that an
// interrupt during the program's exit still finds a list.
std::vector<std::string>& gTemporaries = *new std::vector<std::string>;

static_assert(std::atomic<int>::is_always_lock_free, "used from signal handlers");

[[noreturn]] void Die(int signal) {
  for (const std::string& path : gTemporaries) unlink(path.c_str());
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
  _exit(128 + signal);  // only if the signal did not end the process
}

// Another thread is removing the files and ending the process.
[[noreturn]] void AwaitDeath() {
  for (;;) pause();
}

extern "C" void OnInterrupt(int signal) {
  gPending.store(signal);
  int idle = kIdle;
  if (gState.compare_exchange_strong(idle, kDying)) Die(signal);
}

}  // namespace

void PrepareSignals() {
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
  for (const int s : kInterrupts) {
    struct sigaction old {};
    sigaction(s, nullptr, &old);
    // Ignored by whoever started us, as nohup does: stays ignored.
    if (old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    for (const int other : kInterrupts) sigaddset(&action.sa_mask, other);
    action.sa_flags = SA_RESTART;
    sigaction(s, &action, nullptr);
  }
}

HoldInterrupts::HoldInterrupts() {
  for (int idle = kIdle; !gState.compare_exchange_strong(idle, kBusy); idle = kIdle) {
    if (idle == kDying) AwaitDeath();
    std::this_thread::yield();  // another thread holds them
  }
}

HoldInterrupts::~HoldInterrupts() {
  gState.store(kIdle);
  if (const int signal = gPending.load()) {
    int idle = kIdle;
    if (gState.compare_exchange_strong(idle, kDying)) Die(signal);
    AwaitDeath();
  }
}

void ListTemporary(const QByteArray& path) {
  gTemporaries.emplace_back(path.constData(), static_cast<std::size_t>(path.size()));
}

void UnlistTemporary(const QByteArray& path) {
  for (auto it = gTemporaries.begin(); it != gTemporaries.end(); ++it) {
    if (path == QByteArrayView(it->data(), static_cast<qsizetype>(it->size()))) {
      gTemporaries.erase(it);
      return;
    }
  }
}

}  // namespace velmora
