#include "threads/sharing.h"

#include <system_error>
#include <thread>

namespace velmora {
namespace {

constexpr int kGo = 1, kCancel = 2;

bool HasSecondCore() {
  static const bool has = std::thread::hardware_concurrency() > 1;
  return has;
}

}  // namespace

// Relaxed order suffices for `untaken`: it only hands out band numbers, and
// a compare-and-swap, whatever its order, acts on the latest value of the
// word, so every band is taken exactly once. What a band is painted from
// (count, paint, and the caller's plan) is written before go.Set, a release,
// and read by the helper after go.Wait, an acquire; the pixels a helper
// paints are published by its release increment of `done`, which the
// caller's acquire load reads before Run returns. Nothing else is shared.
int BandSharing::Shared::Take(bool fromBack) {
  std::uint64_t bands = untaken.load(std::memory_order_relaxed);
  for (;;) {
    const auto front = static_cast<std::uint32_t>(bands);
    const auto back = static_cast<std::uint32_t>(bands >> 32);
    if (front >= back) return -1;
    const std::uint64_t rest = fromBack ? (std::uint64_t{back - 1} << 32) | front
                                        : (std::uint64_t{back} << 32) | (front + 1);
    if (untaken.compare_exchange_weak(bands, rest, std::memory_order_relaxed)) {
      return static_cast<int>(fromBack ? back - 1 : front);
    }
  }
}

void BandSharing::Shared::PaintBands(bool fromBack) {
  for (int b = Take(fromBack); b >= 0; b = Take(fromBack)) {
    (*paint)(b);
    done.fetch_add(1, std::memory_order_release);
  }
}

BandSharing::Session BandSharing::Begin() { return Session(WakeHelper()); }

BandSharing::Shared* BandSharing::WakeHelper() {
  if (maxThreads_ < 2 || !HasSecondCore()) return nullptr;
  try {
    if (!shared_) shared_ = std::make_unique<Shared>();
    if (!worker_) worker_ = startWorker_();
    // Still busy with an earlier painting, whose bands the caller has long
    // painted itself: the machine is too busy for a second thread to pay.
    if (!worker_->Idle()) return nullptr;
    Shared* shared = shared_.get();
    shared->go.Reset();
    shared->untaken.store(0, std::memory_order_relaxed);
    shared->done.store(0, std::memory_order_relaxed);
    // Woken now, the helper is mostly awake by the time the bands are
    // ready; when it is not, it joins in late.
    worker_->Start([shared] {
      if (shared->go.Wait() == kGo) shared->PaintBands(true);
    });
    return shared;
  } catch (const std::system_error&) {
    // No thread to be had, such as under a limit on processes: this
    // painting runs on one thread and the next one tries again.
  }
  return nullptr;
}

BandSharing::Session::~Session() {
  if (shared_ && !shared_->go.IsSet()) shared_->go.Set(kCancel);
}

void BandSharing::Session::Run(int count, const std::function<void(int)>& paint) {
  if (!shared_ || count < 2) {
    for (int b = 0; b < count; ++b) paint(b);
    return;
  }
  Shared& s = *shared_;
  s.count = count;
  s.paint = &paint;
  s.untaken.store(std::uint64_t{static_cast<std::uint32_t>(count)} << 32, std::memory_order_relaxed);
  s.go.Set(kGo);
  s.PaintBands(false);
  // Every band is taken; wait only for those the helper is painting. After
  // that it touches nothing but `s`: a helper that wakes only now finds no
  // band left and ends its job.
  for (int i = 0; s.done.load(std::memory_order_acquire) < count; ++i) {
    // A band takes a fraction of a millisecond; should the helper lose its
    // core meanwhile, offer ours.
    if (i < 4096) {
      SpinPause();
    } else {
      std::this_thread::yield();
    }
  }
}

}  // namespace velmora
