#include "threads/sharing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace velmora {
namespace {

// A session with a helper: the helper of the last one may still be ending
// its job, which on a busy machine, or under a sanitizer, takes a while.
// Gives up after a few seconds, far beyond any wake-up.
BandSharing::Session BeginHelped(BandSharing& sharing) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    BandSharing::Session session = sharing.Begin();
    if (session.Helped() || std::chrono::steady_clock::now() > until) return session;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Every band is painted exactly once, whichever thread takes it, however
// many bands and however the threads meet.
TEST(BandSharing, EveryBandExactlyOnce) {
  for (int threads : {1, 2}) {
    BandSharing sharing;
    sharing.LimitThreads(threads);
    for (int count : {0, 1, 2, 3, 7, 64, 500}) {
      for (int run = 0; run < 20; ++run) {
        std::vector<std::atomic<int>> painted(count);
        BandSharing::Session session = sharing.Begin();
        session.Run(count, [&](int b) { painted[b].fetch_add(1, std::memory_order_relaxed); });
        for (int b = 0; b < count; ++b) {
          ASSERT_EQ(painted[b].load(), 1) << "band " << b << " of " << count << ", " << threads << " threads";
        }
      }
    }
  }
}

// A helper still held by an earlier painting is passed over: the next one
// paints every band on the calling thread instead of waiting for it.
TEST(BandSharing, ABusyHelperIsPassedOver) {
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one core: never a helper";
  BandSharing sharing;
  BandSharing::Session first = sharing.Begin();  // its helper waits for the bands
  ASSERT_TRUE(first.Helped());
  BandSharing::Session second = sharing.Begin();
  EXPECT_FALSE(second.Helped());
  const std::thread::id caller = std::this_thread::get_id();
  std::vector<std::thread::id> by(16);
  second.Run(16, [&](int b) { by[b] = std::this_thread::get_id(); });
  for (const std::thread::id& id : by) EXPECT_EQ(id, caller);
  std::vector<std::atomic<int>> painted(16);
  first.Run(16, [&](int b) { painted[b].fetch_add(1); });
  for (const auto& p : painted) EXPECT_EQ(p.load(), 1);
}

// The caller paints from the first band down without waiting for the
// helper, which joins in from the last one up whenever it is awake, however
// late; each thus keeps much the same rows from one painting to the next:
// the caller's bands are the first ones, the helper's the rest. Run at once
// after waking, as well as after the helper has had time to wake.
TEST(BandSharing, TheThreadsTakeBandsFromOppositeEnds) {
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one core: never a helper";
  BandSharing sharing;
  bool sawBoth = false;
  for (int attempt = 0; attempt < 100 && !sawBoth; ++attempt) {
    BandSharing::Session session = BeginHelped(sharing);
    ASSERT_TRUE(session.Helped());
    if (attempt % 2 == 1) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::thread::id caller = std::this_thread::get_id();
    constexpr int kBands = 40;
    std::vector<char> byCaller(kBands, 2);
    session.Run(kBands, [&](int b) {
      byCaller[b] = std::this_thread::get_id() == caller;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    });
    const auto split = std::find(byCaller.begin(), byCaller.end(), 0);
    EXPECT_TRUE(std::all_of(byCaller.begin(), split, [](char c) { return c == 1; }));
    EXPECT_TRUE(std::all_of(split, byCaller.end(), [](char c) { return c == 0; }));
    sawBoth = split != byCaller.begin() && split != byCaller.end();
  }
  EXPECT_TRUE(sawBoth) << "the helper never painted alongside the caller";
}

// A session given up without painting lets its helper go: the next one has
// a helper again.
TEST(BandSharing, AnUnusedSessionReleasesItsHelper) {
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one core: never a helper";
  BandSharing sharing;
  { BandSharing::Session unused = sharing.Begin(); }
  EXPECT_TRUE(BeginHelped(sharing).Helped());
}

}  // namespace
}  // namespace velmora
