// Painting bands on the calling thread and, where it pays, one helper thread.
//
// Use:
//   BandSharing sharing;                     // kept between paintings
//   BandSharing::Session s = sharing.Begin(); // the helper starts waking
//   ...                                       // prepare the bands meanwhile;
//                                             // s.Helped(): two threads or one
//   s.Run(bandCount, paint);                  // paint(b) for every band b
//
// The helper only helps: the caller paints bands from the first on without
// waiting for it, and the helper, once awake, takes bands from the last one
// back while any are left. The caller waits only for bands the helper has
// begun. A helper that wakes late, such as on a busy machine, finds fewer
// bands or none, and while it is still busy with an earlier painting, later
// ones run on the caller alone.
// The bands are painted exactly once each whichever thread paints them.
#pragma once

#include "threads/worker.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

namespace velmora {

class BandSharing {
 public:
  // How the helper thread is started. A test passes one that fails, as a
  // thread start does under a limit on processes or memory; the painting
  // then runs on the calling thread alone, and the next one tries again.
  using WorkerStart = std::unique_ptr<Worker> (*)();
  static std::unique_ptr<Worker> NewWorker() { return std::make_unique<Worker>(); }
  explicit BandSharing(WorkerStart startWorker = NewWorker) : startWorker_(startWorker) {}

  // At most this many threads (1 or more); two by default where the machine
  // has a second core.
  void LimitThreads(int threads) { maxThreads_ = std::max(threads, 1); }

  class Session;
  Session Begin();

 private:
  // What the caller and the helper share. The helper may still be in its
  // job after the session; a new session uses this only once the helper is
  // idle again, so no allocation is needed for it.
  struct Shared {
    Signal go;  // kGo once the bands are ready, kCancel when there are none
    // The bands not taken yet, [front, back), in one word so that both
    // ends move atomically: the caller takes from the front, the helper
    // from the back. Each thread thus keeps painting much the same rows
    // from one painting to the next, and finds them in its own cache
    // instead of fetching every line from the other core's.
    std::atomic<std::uint64_t> untaken{0};
    std::atomic<int> done{0};
    int count = 0;
    const std::function<void(int)>* paint = nullptr;
    // The next band from one end, or -1 when none is left.
    int Take(bool fromBack);
    void PaintBands(bool fromBack);
  };
  // The shared part of a session whose helper is woken; null for none.
  Shared* WakeHelper();

  int maxThreads_ = 2;
  WorkerStart startWorker_;
  // Made with the helper by the first Begin that needs it. The helper is
  // destroyed first, waiting for its job to end.
  std::unique_ptr<Shared> shared_;
  std::unique_ptr<Worker> worker_;
};

class BandSharing::Session {
 public:
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  Session(Session&& other) noexcept : shared_(std::exchange(other.shared_, nullptr)) {}

  // Calls paint(b) once for every band b < count, on the calling thread and
  // the helper, and returns when all are painted. Once per session. paint
  // must not throw.
  void Run(int count, const std::function<void(int)>& paint);
  // A helper has been woken for it and will take bands once awake.
  bool Helped() const { return shared_ != nullptr; }

 private:
  friend class BandSharing;
  explicit Session(Shared* shared) : shared_(shared) {}
  Shared* shared_;  // null: the caller alone
};

}  // namespace velmora
