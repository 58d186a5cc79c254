// A second thread kept between redraws, so that handing it a share of the
// work costs a wake-up rather than a thread start.
//
// Use:
//   Worker w;
//   w.Start(job);   // job runs on the worker thread
//   ...             // the calling thread does its own share
//   w.Wait();       // returns when job has finished; rethrows what it threw
// One job at a time; Start again only after Wait.
//
// A Signal passes one value from one thread to another during a job.
#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace velmora {

// One step of a spinning wait: tells the core that this thread is only
// looking, which frees its resources for the other thread of the core.
inline void SpinPause() {
#if defined(__x86_64__)
  _mm_pause();
#endif
}

// Waiting spins for a while before it sleeps: the other thread usually
// answers within a fraction of a millisecond, and a sleeping thread takes
// about as long as that to be woken. After a short spin it yields the core
// between looks, so that on a machine with more threads than cores the
// waiter does not hold up the very thread it waits for.
class Signal {
 public:
  void Set(int value);  // value is not 0
  int Wait() const;     // the value set
  bool IsSet() const { return value_.load(std::memory_order_acquire) != 0; }
  // Only while no thread waits for it.
  void Reset() { value_.store(0, std::memory_order_relaxed); }

 private:
  std::atomic<int> value_{0};
};

class Worker {
 public:
  Worker();
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  void Start(std::function<void()> job);
  void Wait();
  // No job is running or waiting to run.
  bool Idle();

 private:
  void Loop();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::function<void()> job_;
  bool busy_ = false;
  bool stop_ = false;
  std::exception_ptr failure_;
  std::thread thread_;  // last: started once everything above exists
};

}  // namespace velmora
