// The engine without the store's limit, on the simulated counter instrument at pace=max.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "device/AcquisitionEngine.h"
#include "device/DeviceLink.h"
#include "device/backends/simulated/SimulatedDriver.h"
#include "tests/device/CounterPattern.h"

namespace ktv {
namespace {

// Checks each sample against the pattern as it arrives; gives false after `acceptLimit`.
class CheckingSink final : public SampleSink {
 public:
  // The divider tells the pattern which frames make a sample. A limit of UINT64_MAX in effect
  // never refuses.
  CheckingSink(int32_t divider, uint64_t acceptLimit) : pattern_(divider), limit_(acceptLimit) {}
  bool Put(double volts) override {
    // Refused samples are neither compared nor counted as accepted, so count_ stays the index of
    // the next expected sample, and refused_ shows whether the engine kept offering.
    if (count_ == limit_) {
      ++refused_;
      return false;
    }
    // The increment runs only on a mismatch, because && skips it otherwise, and the post-increment
    // is 0 just once. So mismatches are all counted but only the first index is kept.
    if (volts != pattern_.Volts(count_) && mismatches_++ == 0) {
      firstMismatch_ = count_;
    }
    ++count_;
    return true;
  }
  uint64_t count_ = 0;
  uint64_t mismatches_ = 0;
  uint64_t firstMismatch_ = 0;
  int refused_ = 0;

 private:
  test::CounterPattern pattern_;
  uint64_t limit_;
};

class StreamingAcquisition : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(ParseSimulationSetup("counter,pace=max", setup_, error));
    // The driver is built from the parsed setup and keeps running on clock_, so parsing comes
    // first.
    backend_ = std::make_unique<SimulatedDriver>(setup_, clock_);
    ASSERT_EQ(OpenCalibratedDevice(driver(), nullptr, handle_, calibration_), kDeviceOk);
  }
  void TearDown() override { CloseDevice(driver(), handle_); }
  // A new Driver for each call, over the same backend and clock. State that must last between
  // calls, such as the open handle, lives in the backend.
  Driver driver() { return {*backend_, clock_}; }

  // Declared before backend_ and so destroyed after it.
  InstantClock clock_;
  SimulationSetup setup_;
  std::unique_ptr<SimulatedDriver> backend_;
  FT_HANDLE handle_ = nullptr;
  CalibrationBlock calibration_;
  std::atomic<int32_t> stop_{0};
};

// Past the store's 1,000,000 samples and past the pattern's wrap at 2^22 frames, with no gap.
TEST_F(StreamingAcquisition, RecordsPastTheStoreLimitSampleBySample) {
  const struct {
    int32_t divider;
    int64_t count;
  } cases[] = {{1, 1'500'000}, {3, 1'600'000}};
  // Divider 1 passes the store's limit by half a million samples. Divider 3 covers 3 * 1,600,000 =
  // 4,800,000 frames, beyond the wrap at 4,194,304.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.divider);
    CheckingSink sink(c.divider, UINT64_MAX);
    // The sink checks samples as they arrive, so the run needs no memory for millions of values.
    ASSERT_EQ(AcquireInternalClockInto(driver(), handle_, sink, c.divider, c.count, calibration_,
                                       {}, &stop_),
              kDeviceOk);
    EXPECT_EQ(sink.count_, static_cast<uint64_t>(c.count));
    EXPECT_EQ(sink.mismatches_, 0u) << "first at sample " << sink.firstMismatch_;
  }
}

// The first samples equal those the window's store gets from the same instrument.
TEST_F(StreamingAcquisition, MatchesTheStoreVersion) {
  std::vector<double> store(1000);
  std::atomic<int32_t> acquired{0};
  // With divider 7 the 1000 samples reach over about 7000 frames, so the comparison crosses
  // several blocks of the stream.
  ASSERT_EQ(AcquireInternalClock(driver(), handle_, store.data(), 7, 1000, &acquired, calibration_,
                                 {}, &stop_),
            kDeviceOk);
  ASSERT_EQ(acquired.load(), 1000);
  test::CounterPattern pattern(7);
  for (uint64_t i = 0; i < store.size(); ++i) {
    // Compares the doubles exactly: both sides must come from the same arithmetic on the code,
    // with no tolerance.
    ASSERT_EQ(store[i], pattern.Volts(i)) << i;
  }
}

TEST_F(StreamingAcquisition, ARefusingSinkEndsTheRunAsAStop) {
  CheckingSink internal(1, 2500);
  // The requested count is far beyond what a test could wait for, so the return itself shows that
  // the refusal ended the run. The status is kDeviceOk, as for a stop by the user.
  EXPECT_EQ(AcquireInternalClockInto(driver(), handle_, internal, 1, 1'000'000'000'000,
                                     calibration_, {}, &stop_),
            kDeviceOk);
  EXPECT_EQ(internal.count_, 2500u);
  EXPECT_EQ(internal.refused_, 1) << "nothing is offered after a refusal";

  CheckingSink edge(1, 10);
  EXPECT_EQ(
      AcquireEdgeClockedInto(driver(), handle_, edge, 0, INT64_MAX, 0, calibration_, {}, &stop_),
      kDeviceOk);
  EXPECT_EQ(edge.refused_, 1);

  // The instrument was stopped: a new run starts cleanly.
  CheckingSink again(1, UINT64_MAX);
  EXPECT_EQ(AcquireInternalClockInto(driver(), handle_, again, 1, 5000, calibration_, {}, &stop_),
            kDeviceOk);
  // The pattern starts again at sample 0, so frames left over from the refused runs would show up
  // as mismatches.
  EXPECT_EQ(again.mismatches_, 0u);
}

// An edge-clocked run ends after frameLimit frames past the trigger frame (frame 1): the
// counter's flag rises on every odd frame from 3 on.
TEST_F(StreamingAcquisition, AnEdgeClockedRunEndsAfterItsFrames) {
  // The samples are half the frames, rounded down. With a limit of 3 the run sees frames 2, 3 and
  // 4, and only frame 3 gives a sample; with 14999 it ends at frame 15000, and the odd frames 3 to
  // 14999 are 7499.
  const struct {
    int64_t frames;
    uint64_t samples;
  } cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {14999, 7499}, {2'000'000, 1'000'000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frames);
    CheckingSink sink(1, UINT64_MAX);
    // The sample count is INT64_MAX, so the frame limit in the last argument is what ends the run.
    ASSERT_EQ(AcquireEdgeClockedInto(driver(), handle_, sink, 0, INT64_MAX, 0, calibration_, {},
                                     &stop_, c.frames),
              kDeviceOk);
    EXPECT_EQ(sink.count_, c.samples);
  }
}

TEST_F(StreamingAcquisition, RefusesWhatTheStoreVersionRefuses) {
  // One sink serves all four calls: a count still at 0 at the end shows that no refused call
  // delivered a sample.
  CheckingSink sink(1, UINT64_MAX);
  EXPECT_EQ(AcquireInternalClockInto(driver(), handle_, sink, 0, 10, calibration_, {}, &stop_),
            kInvalidArgument);
  EXPECT_EQ(AcquireInternalClockInto(driver(), handle_, sink, 1, 0, calibration_, {}, &stop_),
            kInvalidArgument);
  // Edge-clocked runs take no edge trigger, though the other arguments are valid here.
  EXPECT_EQ(AcquireEdgeClockedInto(driver(), handle_, sink, 0, 10, 0, calibration_,
                                   {kTriggerEdgeOn, 0.0, 0}, &stop_),
            kInvalidArgument);
  EXPECT_EQ(AcquireEdgeClockedInto(driver(), handle_, sink, 2, 10, 0, calibration_, {}, &stop_),
            kInvalidArgument);
  EXPECT_EQ(sink.count_, 0u);
}

}  // namespace
}  // namespace ktv
