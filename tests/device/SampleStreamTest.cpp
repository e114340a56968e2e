/*
 * Drives SampleStream against the scripted driver and judges it by the frames it gives, the driver
 * calls it makes and the virtual time it sleeps. A stream is opened on an instrument that was
 * already started: Open polls the queue until the priming frame and one block of 1000 frames are
 * there, then reads them. NextFrame then hands out the block and refills it when it runs out, by
 * the same poll and sleep cycle. Both waits give up after ten sleeps, but the stop flag is looked
 * at only in the refill wait.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "ScriptedFixture.h"
#include "device/DeviceLink.h"
#include "device/SampleStream.h"

namespace ktv {
namespace {

using test::FrameStream;
using Step = SampleStream::Step;

// Virtual time of one sleep between two polls. Tests multiply it by the number of sleeps, so a
// changed wait or one sleep too many fails them.
constexpr uint64_t kPollWaitNs = 16'000'000;

class SampleStreamTest : public test::ScriptedFixture {
 protected:
  // An instrument streaming these bytes, started, with the stream not yet opened.
  FT_HANDLE Started(std::vector<uint8_t> bytes) {
    // The bytes are queued by the start command, so the stream has data to poll for only after
    // SendStartCommand.
    const FT_HANDLE handle = OpenInstrument(AddInstrument(std::move(bytes)));
    EXPECT_EQ(SendStartCommand(driver, handle), kDeviceOk);
    return handle;
  }
  // Takes frames until the stream gives something else.
  Step Drain(SampleStream& stream, int& frames) {
    SampleFrame frame;
    Step step;
    // The loop ends on Failed or Stopped, so the caller never gets Step::Frame back. The count is
    // added to, not reset, and the frame contents are dropped.
    while ((step = stream.NextFrame(&stop, frame)) == Step::Frame) {
      ++frames;
    }
    return step;
  }
  std::atomic<int32_t> stop{0};
  SampleFrame priming;
};

TEST_F(SampleStreamTest, OpenGivesThePrimingFrameThenTheBlockInOrder) {
  std::vector<int32_t> codes;
  for (int32_t i = 0; i < 2001; ++i) {
    // Negative codes also check that the sign survives the three bytes of a frame. Code 0 is the
    // priming frame, and -2 to -4000 fill two blocks exactly.
    codes.push_back(-i * 2);
  }
  const FT_HANDLE handle = Started(FrameStream(codes));
  SampleStream stream(driver);
  ASSERT_EQ(stream.Open(handle, priming), kDeviceOk);
  EXPECT_EQ(priming.code, 0);
  EXPECT_EQ(clock.NowNs(), 0u);
  SampleFrame frame;
  for (int32_t i = 1; i <= 2000; ++i) {
    ASSERT_EQ(stream.NextFrame(&stop, frame), Step::Frame);
    ASSERT_EQ(frame.code, -i * 2);
  }
  // One poll at open; the second block was read without a poll, since the
  // first poll already counted it.
  EXPECT_EQ(fake.CallCount(FtCall::GetQueueStatus), 1u);
  // One read each for the priming frame, the first block and the second block.
  EXPECT_EQ(fake.CallCount(FtCall::Read), 3u);
}

TEST_F(SampleStreamTest, OpenWaitsWhileOnlyAFrameShortOfPrimingPlusBlock) {
  const FT_HANDLE handle = Started(FrameStream({}, 2000));
  // Priming plus block is 3 + 3000 = 3003 bytes, so 3002 must not be accepted. Three short answers
  // cost three sleeps, and the fourth poll lets the open go on.
  fake.ScriptQueueStatus({3002, 3002, 3002, 3003});
  SampleStream stream(driver);
  ASSERT_EQ(stream.Open(handle, priming), kDeviceOk);
  EXPECT_EQ(fake.CallCount(FtCall::GetQueueStatus), 4u);
  EXPECT_EQ(clock.NowNs(), 3 * kPollWaitNs);
}

TEST_F(SampleStreamTest, OpenGivesUpAfterTenSleeps) {
  // One byte short for good: eleven polls with ten sleeps between them, and nothing is read from a
  // queue that never held enough.
  const FT_HANDLE handle = Started(std::vector<uint8_t>(3002, 0));
  SampleStream stream(driver);
  EXPECT_EQ(stream.Open(handle, priming), kCommunicationFailure);
  EXPECT_EQ(fake.CallCount(FtCall::GetQueueStatus), 11u);
  EXPECT_EQ(fake.CallCount(FtCall::Read), 0u);
  EXPECT_EQ(clock.NowNs(), 10 * kPollWaitNs);
}

TEST_F(SampleStreamTest, OpenDoesNotLookAtTheStopRequest) {
  // Paced at the base rate: 3003 bytes are there after 20.02 ms, the second sleep.
  const std::size_t index = AddInstrument(FrameStream({}, 5000));
  // At 150 bytes a millisecond the queue holds 2400 bytes after one sleep and 4800 after two, so
  // the open has to sleep with the stop flag already set.
  fake.device(index).bytesPerMs = 150;
  const FT_HANDLE handle = OpenInstrument(index);
  ASSERT_EQ(SendStartCommand(driver, handle), kDeviceOk);
  stop = 1;
  SampleStream stream(driver);
  EXPECT_EQ(stream.Open(handle, priming), kDeviceOk);
  EXPECT_EQ(clock.NowNs(), 2 * kPollWaitNs);
}

TEST_F(SampleStreamTest, OpenPassesDriverFailuresAndShortReads) {
  {
    const FT_HANDLE handle = Started(FrameStream({}, 2000));
    fake.FailCall(FtCall::GetQueueStatus, FT_IO_ERROR, 1);
    SampleStream stream(driver);
    EXPECT_EQ(stream.Open(handle, priming), FT_IO_ERROR);
  }
  {
    // The fake counts calls across both blocks. The open above failed at its poll and read
    // nothing, so here read 1 is the priming frame and read 2 the block.
    const FT_HANDLE handle = Started(FrameStream({}, 2000, 0));
    fake.ShortTransfer(FtCall::Read, 2, 2999);  // the block read of the open
    SampleStream stream(driver);
    EXPECT_EQ(stream.Open(handle, priming), kCommunicationFailure);
  }
}

TEST_F(SampleStreamTest, StreamThatStopsAfterTheFirstBlockFailsAfterTenSleeps) {
  // 1001 frames are exactly the priming frame and one block, which leaves the refill nothing to
  // find.
  const FT_HANDLE handle = Started(FrameStream({}, 1001));
  SampleStream stream(driver);
  ASSERT_EQ(stream.Open(handle, priming), kDeviceOk);
  int frames = 0;
  EXPECT_EQ(Drain(stream, frames), Step::Failed);
  EXPECT_EQ(stream.failure(), kCommunicationFailure);
  EXPECT_EQ(frames, 1000);
  // One poll by Open, then eleven by the refill, with ten sleeps between those eleven.
  EXPECT_EQ(fake.CallCount(FtCall::GetQueueStatus), 1u + 11u);
  EXPECT_EQ(clock.NowNs(), 10 * kPollWaitNs);
}

TEST_F(SampleStreamTest, StopSeenDuringTheRefillWaitGivesStopped) {
  const FT_HANDLE handle = Started(FrameStream({}, 1001));
  fake.OnCall([this](const RecordedCall& call, uint32_t nth) {
    // Poll 1 belongs to Open, so poll 4 is the third of the refill. Two sleeps came before it, and
    // the stop is seen before a third one starts.
    if (call.call == FtCall::GetQueueStatus && nth == 4) {
      stop = 1;
    }
  });
  SampleStream stream(driver);
  ASSERT_EQ(stream.Open(handle, priming), kDeviceOk);
  int frames = 0;
  EXPECT_EQ(Drain(stream, frames), Step::Stopped);
  EXPECT_EQ(frames, 1000);
  EXPECT_EQ(fake.CallCount(FtCall::GetQueueStatus), 4u);
  EXPECT_EQ(clock.NowNs(), 2 * kPollWaitNs);
}

TEST_F(SampleStreamTest, EnoughDataFoundByTheLastPollIsTooLate) {
  const FT_HANDLE handle = Started(FrameStream({}, 3001));
  // Open's poll, then ten empty polls and an eleventh that finds a block.
  fake.ScriptQueueStatus({3003, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3000});
  SampleStream stream(driver);
  ASSERT_EQ(stream.Open(handle, priming), kDeviceOk);
  int frames = 0;
  EXPECT_EQ(Drain(stream, frames), Step::Failed);
  EXPECT_EQ(stream.failure(), kCommunicationFailure);
  EXPECT_EQ(fake.CallCount(FtCall::Read), 2u);
}

TEST_F(SampleStreamTest, DataFoundBeforeTheLastSleepIsRead) {
  const FT_HANDLE handle = Started(FrameStream({}, 2001));
  // One zero fewer than in the test above: the tenth refill poll finds the block with nine sleeps
  // spent, which is still in time.
  fake.ScriptQueueStatus({3003, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3000});
  SampleStream stream(driver);
  ASSERT_EQ(stream.Open(handle, priming), kDeviceOk);
  int frames = 0;
  EXPECT_EQ(Drain(stream, frames), Step::Failed);  // the third block never comes
  EXPECT_EQ(frames, 2000);
}

TEST_F(SampleStreamTest, RefillPassesDriverFailuresAndShortReads) {
  {
    const FT_HANDLE handle = Started(FrameStream({}, 4001));
    // Reads 1 and 2 are the priming frame and first block of the open, so the third is the first
    // refill. The 1000 frames already read are still handed out before the failure.
    fake.FailCall(FtCall::Read, FT_IO_ERROR, 3);
    SampleStream stream(driver);
    ASSERT_EQ(stream.Open(handle, priming), kDeviceOk);
    int frames = 0;
    EXPECT_EQ(Drain(stream, frames), Step::Failed);
    EXPECT_EQ(stream.failure(), FT_IO_ERROR);
    EXPECT_EQ(frames, 1000);
  }
  {
    const FT_HANDLE handle = Started(FrameStream({}, 4001));
    // Numbering goes on from the block above, which made three reads: 4 and 5 are this open, 6 is
    // its first refill. A block of 100 bytes instead of 3000 counts as a communication failure,
    // and none of its frames are given.
    fake.ShortTransfer(FtCall::Read, 6, 100);
    SampleStream stream(driver);
    ASSERT_EQ(stream.Open(handle, priming), kDeviceOk);
    int frames = 0;
    EXPECT_EQ(Drain(stream, frames), Step::Failed);
    EXPECT_EQ(stream.failure(), kCommunicationFailure);
    EXPECT_EQ(frames, 1000);
  }
}

}  // namespace
}  // namespace ktv
