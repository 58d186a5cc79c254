// A progress line for long runs, on standard error and only when that is a
// terminal: frames done, frames per second and the time left.
#pragma once

#include <chrono>

namespace velmora {

class Progress {
 public:
  explicit Progress(int total);
  ~Progress();  // ends the line, so whatever follows starts on its own
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void Done(int frames);

 private:
  using Clock = std::chrono::steady_clock;
  void Draw(int frames);

  int total_;
  bool shown_;  // standard error is a terminal
  bool drawn_ = false;
  Clock::time_point start_ = Clock::now();
  Clock::time_point last_{};
};

}  // namespace velmora
