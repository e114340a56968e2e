// The queue and the writer thread: every sample pushed reaches the file in order, whatever
// the pieces; a full queue refuses instead of waiting.
#include "files/RecordingWriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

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

}  // namespace
}  // namespace ktv
