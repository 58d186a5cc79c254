// SIGINT, SIGTERM and SIGHUP during long work: caught, so that the work can
// stop between two steps and unwind, which removes its temporary files, and
// the process can then end by the same signal as its caller expects.
//
// Use:
//   { InterruptionScope scope;  ...  scope.Check();  ... }   // between steps
//   catch (const Interrupted& e) { EndBySignal(e.signal); }   // after unwinding
#pragma once

#include <csignal>
#include <exception>

namespace velmora {

struct Interrupted : std::exception {
  explicit Interrupted(int s) : signal(s) {}
  const char* what() const noexcept override { return "interrupted"; }
  int signal;
};

class InterruptionScope {
 public:
  InterruptionScope();   // installs the handlers
  ~InterruptionScope();  // restores the ones before
  InterruptionScope(const InterruptionScope&) = delete;
  InterruptionScope& operator=(const InterruptionScope&) = delete;

  // Throws Interrupted once one of the signals has arrived.
  void Check() const;

 private:
  struct sigaction saved_[3];
};

// Ends the process by `signal` with its default action.
[[noreturn]] void EndBySignal(int signal);

}  // namespace velmora
