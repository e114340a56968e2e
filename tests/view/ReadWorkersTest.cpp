// The read workers: every part of a job done once, and the job back only when all are, by the
// helpers where they are free and by the caller where they are not.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "view/ReadWorkers.h"

namespace ktv {
namespace {

// A job's parts, each counted as it is done, with the threads they were done on.
struct CountedJob {
  explicit CountedJob(std::size_t parts) : done(parts) {}
  std::vector<std::atomic<int>> done;
  std::mutex lock;
  std::set<std::thread::id> threads;

  void Part(std::size_t p) {
    // Long enough that the helpers wake while the caller is still at its parts.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    ++done[p];
    const std::lock_guard<std::mutex> hold(lock);
    threads.insert(std::this_thread::get_id());
  }
  void ExpectEachOnce() const {
    for (std::size_t p = 0; p < done.size(); ++p) {
      EXPECT_EQ(done[p].load(), 1) << "part " << p;
    }
  }
};

TEST(ReadWorkersTest, EveryPartOnceAndBackWhenAllAreDone) {
  const struct Case {
    unsigned helpers;
    std::size_t parts;
    std::size_t mostThreads;
  } cases[] = {
      {3, 40, 4}, {3, 2, 2}, {1, 7, 2}, {0, 5, 1}, {3, 1, 1}, {3, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.helpers << " helpers, " << c.parts << " parts");
    ReadWorkers workers(c.helpers);
    for (int job = 0; job < 3; ++job) {  // the threads are kept for the next job
      CountedJob counted(c.parts);
      workers.Run(c.parts, [&](std::size_t p) { counted.Part(p); });
      counted.ExpectEachOnce();
      EXPECT_LE(counted.threads.size(), c.mostThreads);
      if (c.parts == 0) {
        EXPECT_TRUE(counted.threads.empty());
      }
    }
  }
}

// Two callers at once: the one that finds the helpers busy does its job alone, and both come
// back with every part of their own done.
TEST(ReadWorkersTest, ACallerThatFindsTheHelpersBusyDoesItsJobItself) {
  ReadWorkers workers(3);
  for (int round = 0; round < 20; ++round) {
    CountedJob first(24);
    CountedJob second(24);
    std::thread other([&] { workers.Run(24, [&](std::size_t p) { second.Part(p); }); });
    workers.Run(24, [&](std::size_t p) { first.Part(p); });
    other.join();
    first.ExpectEachOnce();
    second.ExpectEachOnce();
  }
}

}  // namespace
}  // namespace ktv
