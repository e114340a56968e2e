// The queue and the writer threads: every sample pushed reaches the file in order, whatever
// the pieces; a full queue refuses instead of waiting; a stalled sync holds nothing up.
#include "files/RecordingWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "ScriptedFileOperations.h"
#include "TempFolder.h"
#include "files/SampleFileReader.h"

namespace ktv {
namespace {

// The rounds push 3, 4, 5, 3 and 4 samples, 19 in all through 8 slots, so the positions pass the
// end of the buffer twice. Pops of 2 or 3 at a time make the pieces differ from those pushed.
TEST(SampleQueue, HandsOverInOrderAcrossTheWrapAndRefusesWhenFull) {
  SampleQueue queue(5);
  ASSERT_EQ(queue.capacity(), 8u);
  double out[8];
  double next = 0.0;
  double expected = 0.0;
  for (int round = 0; round < 5; ++round) {
    for (int i = 0; i < 3 + round % 3; ++i) {
      ASSERT_TRUE(queue.Push(next++));
    }
    // Runs until Pop gives 0, so each round starts with an empty queue.
    for (std::size_t got; (got = queue.Pop(out, 2 + round % 2)) != 0;) {
      for (std::size_t i = 0; i < got; ++i) {
        ASSERT_EQ(out[i], expected++);
      }
    }
  }
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(queue.Push(1.0));
  }
  EXPECT_FALSE(queue.Push(2.0));
  // 19 from the rounds and 8 from the fill make 27; the refused push is not counted.
  EXPECT_EQ(queue.pushed(), static_cast<uint64_t>(next) + 8);
  EXPECT_FALSE(queue.Drained());
  EXPECT_EQ(queue.Pop(out, 8), 8u);
  // Drained needs both: no sample left and the queue closed.
  queue.Close();
  EXPECT_TRUE(queue.Drained());
}

TEST(RecordingWriter, WritesEverySamplePushedWhileAProducerRuns) {
  test::TempFolder folder;
  const std::string path = folder.Path("thread.wav");
  SampleFileOptions options;
  options.durable = true;
  options.wavBits = 64;
  RecordingInfo info;
  const auto writer = MakeSampleWriter(SampleFileKind::kWav, info, options);
  ASSERT_TRUE(writer->Open(path));
  // 4096 slots for 300,000 samples, so the producer depends on the writer thread emptying the
  // queue as it goes.
  SampleQueue queue(1 << 12);
  constexpr int kCount = 300'000;
  {
    RecordingWriter thread(*writer, queue, std::chrono::milliseconds(5));
    for (int i = 0; i < kCount;) {
      // A refused sample is offered again after a short sleep, since i moves on only when Push
      // accepts it.
      if (queue.Push(i * 0.5)) {
        ++i;
      } else {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    }
    // Close comes before Join, as it tells the thread that no more samples follow. The test never
    // calls Finish itself, yet the file must be complete once Join returns.
    queue.Close();
    ASSERT_TRUE(thread.Join());
    EXPECT_FALSE(thread.failed());
  }
  SampleFileReader reader;
  FileError error;
  ASSERT_TRUE(reader.Open(path, error));
  ASSERT_EQ(reader.count(), kCount);
  std::vector<double> back(kCount);
  std::size_t got = 0;
  ASSERT_TRUE(reader.Read(back.data(), kCount, got, error));
  ASSERT_EQ(got, static_cast<std::size_t>(kCount));
  for (int i = 0; i < kCount; ++i) {
    ASSERT_EQ(back[i], i * 0.5) << i;
  }
}

// A sync that stalls (a USB stick, a network share) holds up neither the queue nor the
// writes: while it hangs the samples go on into the file, many times what the queue holds,
// and once it returns every one of them is there.
TEST(RecordingWriter, ASyncThatStallsHoldsUpNeitherTheQueueNorTheWrites) {
  test::TempFolder folder;
  test::ScriptedFileOperations operations(folder.path());
  SampleFileOptions options;
  options.durable = true;
  options.wavBits = 64;
  options.operations = &operations;
  const auto writer = MakeSampleWriter(SampleFileKind::kWav, RecordingInfo{}, options);
  const std::string path = folder.Path("stall.wav");
  ASSERT_TRUE(writer->Open(path));
  std::mutex lock;
  std::condition_variable released;
  bool release = false;
  std::atomic<int> stalled{0};
  operations.Before([&](test::Call call) {
    if (call == test::Call::kSyncData || call == test::Call::kSync) {
      ++stalled;
      std::unique_lock<std::mutex> held(lock);
      released.wait(held, [&] { return release; });
    }
  });
  SampleQueue queue(1 << 12);
  const int count = static_cast<int>(queue.capacity()) * 20;
  int pushed = 0;
  {
    RecordingWriter thread(*writer, queue, std::chrono::milliseconds(1));
    // However loaded the machine, a writer that drains the queue takes these in far less.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (pushed < count && std::chrono::steady_clock::now() < deadline) {
      if (queue.Push(pushed * 0.25)) {
        ++pushed;
      } else {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      }
    }
    EXPECT_EQ(pushed, count) << "the queue stayed full while a sync hung";
    EXPECT_GE(stalled.load(), 1) << "no sync was made while the samples came";
    {
      const std::lock_guard<std::mutex> held(lock);
      release = true;
    }
    released.notify_all();
    queue.Close();
    ASSERT_TRUE(thread.Join());
  }
  SampleFileReader reader;
  FileError error;
  ASSERT_TRUE(reader.Open(path, error));
  ASSERT_EQ(reader.count(), pushed);
  std::vector<double> back(static_cast<std::size_t>(pushed));
  std::size_t got = 0;
  ASSERT_TRUE(reader.Read(back.data(), back.size(), got, error));
  ASSERT_EQ(got, back.size());
  for (int i = 0; i < pushed; ++i) {
    ASSERT_EQ(back[static_cast<std::size_t>(i)], i * 0.25) << i;
  }
}

}  // namespace
}  // namespace ktv
