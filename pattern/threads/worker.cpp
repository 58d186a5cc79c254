#include "threads/worker.h"

#include <chrono>
#include <thread>
#include <utility>


namespace velmora {

void Signal::Set(int value) {
  value_.store(value, std::memory_order_release);
  value_.notify_all();
}

int Signal::Wait() const {
  using Clock = std::chrono::steady_clock;
  // Long enough to cover what the caller does before it sets the signal at
  // the densest picture: the lattice walk and the plan of the bands.
  constexpr auto kSpin = std::chrono::milliseconds(2);
  const Clock::time_point until = Clock::now() + kSpin;
  // A few tens of microseconds of plain spinning.
  constexpr int kPauses = 512;
  for (int i = 0;; ++i) {
    if (const int v = value_.load(std::memory_order_acquire)) return v;
    if (i < kPauses) {
      SpinPause();
      continue;
    }
    // Then offer the core to any other thread, which may be the one that
    // is to answer: on a busy machine spinning on would keep it waiting.
    std::this_thread::yield();
    if (i % 16 == 0 && Clock::now() > until) break;
  }
  value_.wait(0, std::memory_order_acquire);
  return value_.load(std::memory_order_acquire);
}

Worker::Worker() : thread_([this] { Loop(); }) {}

Worker::~Worker() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void Worker::Start(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    job_ = std::move(job);
    busy_ = true;
    failure_ = nullptr;
  }
  wake_.notify_one();
}

void Worker::Wait() {
  std::exception_ptr failure;
  {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return !busy_; });
    failure = std::exchange(failure_, nullptr);
  }
  if (failure) std::rethrow_exception(failure);
}

bool Worker::Idle() {
  std::lock_guard lock(mutex_);
  return !busy_;
}

void Worker::Loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return busy_ || stop_; });
    if (stop_) return;
    std::function<void()> job = std::move(job_);
    lock.unlock();
    std::exception_ptr failure;
    try {
      job();
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    failure_ = failure;
    busy_ = false;
    done_.notify_one();
  }
}

}  // namespace velmora
