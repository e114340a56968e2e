/*
 * Runs the internal-clock and edge-clock acquisitions against a scripted driver whose frames are
 * known one by one, then checks the stored samples, the count and the driver calls. A test lists
 * frame codes, opens an instrument that streams them, injects a fault or a stop request if it
 * needs one, and then starts the run. The frame at index 0 is the priming frame: it gives the
 * trigger search a previous value and is not stored. The run and the test share the store, the
 * count and the stop request.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

#include "ScriptedFixture.h"
#include "device/AcquisitionEngine.h"
#include "device/CalibrationCurve.h"
#include "device/DeviceLink.h"
#include "device/StoreSink.h"

namespace ktv {
namespace {

using test::FrameStream;
using Names = std::vector<std::string>;

// Frame n of a counting stream: code 2000 n, flag 0.
std::vector<int32_t> Counting(int32_t frames) {
  std::vector<int32_t> codes;
  for (int32_t n = 0; n < frames; ++n) {
    // An even step keeps bit 0, the flag, clear in each code.
    codes.push_back(2000 * n);
  }
  return codes;
}

// Edge-clocked: frame codes carry the flag in bit 0.
int32_t Frame(int32_t n, int flag) {
  return 2000 * n + flag;
}

class AcquisitionTest : public test::ScriptedFixture {
 protected:
  // codes[0] is the priming frame; filler frames of code fill follow up to minFrames.
  FT_HANDLE Instrument(const std::vector<int32_t>& codes, std::size_t minFrames = 1001,
                       int32_t fill = 0) {
    // The default of 1001 frames is the priming frame plus one block of 1000, the least a run
    // needs to get going; with 1000 it ends as a communication failure. Each further block takes
    // 1000 more.
    return OpenInstrument(AddInstrument(FrameStream(codes, minFrames, fill)));
  }
  DeviceStatus Internal(FT_HANDLE handle, int32_t divider, int32_t count,
                        TriggerSettings trigger = {}) {
    return AcquireInternalClock(driver, handle, store.data(), divider, count, &acquired,
                                test::MicroVoltBlock(), trigger, &stop);
  }
  DeviceStatus Edge(FT_HANDLE handle, EdgeClockSettings edge, TriggerSettings trigger = {}) {
    return AcquireEdgeClocked(driver, handle, store.data(), edge, &acquired, test::MicroVoltBlock(),
                              trigger, &stop);
  }
  // Uses a curve built from the same block that the runs are given, so an expected value goes
  // through the same conversion and can be compared with EXPECT_EQ.
  double V(int32_t code) const { return CodeToVolts(curve, code); }
  std::vector<double> Volts(const std::vector<int32_t>& codes) const {
    std::vector<double> volts;
    for (int32_t code : codes) {
      volts.push_back(V(code));
    }
    return volts;
  }
  std::vector<double> Stored() const { return {store.begin(), store.begin() + acquired.load()}; }
  // No sample beyond the count was written.
  void ExpectNothingPastTheCount() const {
    // The store starts out as NaN, so a slot that is no longer NaN has been written.
    for (std::size_t i = static_cast<std::size_t>(acquired.load()); i < store.size(); ++i) {
      ASSERT_TRUE(std::isnan(store[i])) << "store[" << i << "] written";
    }
  }
  // The run started the instrument and ended with the stop command and a purge of both buffers.
  void ExpectStartedThenStoppedAndPurged() const {
    // Judges the calls made, not their results, so it also holds when the stop write and the purge
    // fail, as in the Unplug case.
    const std::vector<RecordedCall>& calls = fake.calls();
    ASSERT_GE(calls.size(), callsBefore + 3);
    EXPECT_EQ(calls[callsBefore].call, FtCall::Write);
    EXPECT_EQ(calls[callsBefore].args[2], kStartCommand);
    const RecordedCall& stopCall = calls[calls.size() - 2];
    EXPECT_EQ(stopCall.call, FtCall::Write);
    EXPECT_EQ(stopCall.args[2], kStopCommand);
    EXPECT_EQ(calls.back().call, FtCall::Purge);
    EXPECT_EQ(calls.back().args[1], FT_PURGE_RX | FT_PURGE_TX);
    EXPECT_EQ(fake.CallCount(FtCall::Purge), 1u);
  }
  // Raises the stop request when the nth Read starts.
  void StopAtRead(uint32_t nth) {
    // The request goes up as the read starts, so the block it fetches is still delivered and the
    // run meets the stop on that block's first frame. Read 1 is the priming frame and read 2 the
    // first block, which makes read 3 start with frame 1001.
    fake.OnCall([this, nth](const RecordedCall& call, uint32_t n) {
      if (call.call == FtCall::Read && n == nth) {
        stop = 1;
      }
    });
  }

  const CalibrationCurve curve = BuildCalibrationCurve(test::MicroVoltBlock());
  std::vector<double> store = std::vector<double>(4000, std::numeric_limits<double>::quiet_NaN());
  std::atomic<int32_t> acquired{0};
  std::atomic<int32_t> stop{0};
};

TEST_F(AcquisitionTest, NoTriggerDividerOneStoresTheFramesAfterThePrimingFrame) {
  const FT_HANDLE handle = Instrument(Counting(1001));
  EXPECT_EQ(Internal(handle, 1, 3), kDeviceOk);
  EXPECT_EQ(Stored(), Volts({2000, 4000, 6000}));
  ExpectNothingPastTheCount();
  ExpectStartedThenStoppedAndPurged();
  EXPECT_EQ(CallsSinceOpen(), (Names{"Write", "GetQueueStatus", "Read", "Read", "Write", "Purge"}));
  EXPECT_GE(clock.NowNs(), 50'000'000u);
}

// Frame 1 fires, as there is no trigger to wait for, and every fifth frame follows: 1, 6, 11 and
// 16, hence 2000, 12000, 22000 and 32000.
TEST_F(AcquisitionTest, DividerKeepsEveryDthFrameFromTheTrigger) {
  const FT_HANDLE handle = Instrument(Counting(2001));
  EXPECT_EQ(Internal(handle, 5, 4), kDeviceOk);
  EXPECT_EQ(Stored(), Volts({2000, 12000, 22000, 32000}));
  ExpectNothingPastTheCount();
}

// store[i] holds frame i + 1, so slots 999 and 1000 are the last frame of the first block and the
// first of the second. A frame lost or repeated at the seam would shift them. The run needs three
// blocks and ends halfway through the third.
TEST_F(AcquisitionTest, RecordingRunsAcrossBlocks) {
  const FT_HANDLE handle = Instrument(Counting(3001));
  EXPECT_EQ(Internal(handle, 1, 2500), kDeviceOk);
  ASSERT_EQ(acquired.load(), 2500);
  EXPECT_EQ(store[999], V(2000 * 1000));
  EXPECT_EQ(store[1000], V(2000 * 1001));
  EXPECT_EQ(store[2499], V(2000 * 2500));
  ExpectStartedThenStoppedAndPurged();
}

// The threshold is a code and not volts, so that a frame can lie exactly on it after both pass
// through the same curve.
struct TriggerCase {
  const char* name;
  uint8_t mode;
  int32_t thresholdCode;
  std::vector<int32_t> codes;  // the priming frame first
  int firing;                  // index in codes of the trigger frame; -1: none
};

// Names, not raw bytes, in test listings.
void PrintTo(const TriggerCase& c, std::ostream* out) {
  *out << c.name;
}

class TriggerTest : public AcquisitionTest, public ::testing::WithParamInterface<TriggerCase> {};

// One sample at divider 1 is the trigger frame itself, so its value tells which frame fired. With
// five listed codes the limit is 4, and the filler zeros behind them are not examined. A search
// that reaches its limit is a success with a count of 0.
TEST_P(TriggerTest, FiresOnTheExpectedFrame) {
  const TriggerCase& c = GetParam();
  const FT_HANDLE handle = Instrument(c.codes);
  // The limit ends a search that never fires right after the listed frames.
  const TriggerSettings trigger{c.mode, V(c.thresholdCode),
                                static_cast<uint32_t>(c.codes.size() - 1)};
  EXPECT_EQ(Internal(handle, 1, 1, trigger), kDeviceOk);
  if (c.firing < 0) {
    EXPECT_EQ(acquired.load(), 0);
  } else {
    EXPECT_EQ(Stored(), Volts({c.codes[c.firing]}));
  }
  ExpectNothingPastTheCount();
  ExpectStartedThenStoppedAndPurged();
}

// The level modes compare strictly: with threshold 1500000, a frame at 1500000 does not fire and
// 1500002 does. A slope may start on the threshold but must end past it: -2000, 0, 2000 fires on
// 2000, not on 0. The edge modes look at bit 0 alone, 0 to 1 for mode 5 and 1 to 0 for mode 6. The
// priming frame serves as a previous frame, so a crossing from it fires at index 1.
INSTANTIATE_TEST_SUITE_P(
    Modes, TriggerTest,
    ::testing::Values(
        TriggerCase{"NoneFiresOnTheFirstExaminedFrame", 0, 0, {-4000, -2000, 6000}, 1},
        TriggerCase{"LevelHighNotAtTheThreshold", 1, 0, {-4000, 0, 0, 2000, 4000}, 3},
        TriggerCase{"LevelHighNonZeroThreshold", 1, 1500000, {0, 1500000, 1500002, 0}, 2},
        TriggerCase{"LevelLowNotAtTheThreshold", 2, 0, {4000, 0, -2000, -4000}, 2},
        TriggerCase{"SlopeRisingFromExactlyTheThreshold", 3, 0, {-2000, 0, 2000, 4000}, 2},
        TriggerCase{"SlopeRisingFromThePrimingFrame", 3, 0, {0, 2000, 4000}, 1},
        TriggerCase{"SlopeRisingNeedsABelowFirst", 3, 0, {2000, 4000, -2000, 2000}, 3},
        TriggerCase{"SlopeFallingFromExactlyTheThreshold", 4, 0, {2000, 0, -2000}, 2},
        TriggerCase{"SlopeFallingNeedsAnAboveFirst", 4, 0, {-2000, -4000, 2000, -2000}, 3},
        TriggerCase{"EdgeOnFromThePrimingFrame", 5, 0, {2000, 2001, 4000}, 1},
        TriggerCase{"EdgeOnNeedsAZeroFirst", 5, 0, {2001, 2003, 4000, 4001}, 3},
        TriggerCase{"EdgeOff", 6, 0, {2000, 2001, 2003, 4000}, 3},
        TriggerCase{"UnknownModeNeverFires", 7, 0, {-2000, 2000, -2000, 2001, 2000}, -1},
        TriggerCase{"LevelHighNeverAbove", 1, 0, {0, -2000, 0, -4000}, -1}),
    [](const ::testing::TestParamInfo<TriggerCase>& tested) { return tested.param.name; });

// Frame 2 is the first above the threshold and becomes sample 0; with divider 2 the next are
// frames 4 and 6, holding 6000 and 10000.
TEST_F(AcquisitionTest, TriggerFrameIsSampleZeroThenTheDividerCounts) {
  const FT_HANDLE handle = Instrument({0, -2000, 2000, 4000, 6000, 8000, 10000, 12000});
  const TriggerSettings levelHigh{kTriggerLevelHigh, V(0), 0};
  EXPECT_EQ(Internal(handle, 2, 3, levelHigh), kDeviceOk);
  EXPECT_EQ(Stored(), Volts({2000, 6000, 10000}));
}

// In the first stream frame 2 would fire, but the limit of one frame ends the search at frame 1.
// In the second, frame 1 fires and frame 2 is still recorded: the limit bounds the search, not the
// recording.
TEST_F(AcquisitionTest, WaitLimitOneLetsOnlyTheFirstExaminedFrameFire) {
  const TriggerSettings levelHigh{kTriggerLevelHigh, V(0), 1};
  const FT_HANDLE missed = Instrument({0, -2000, 2000});
  EXPECT_EQ(Internal(missed, 1, 5, levelHigh), kDeviceOk);
  EXPECT_EQ(acquired.load(), 0);
  ExpectStartedThenStoppedAndPurged();

  const FT_HANDLE hit = Instrument({0, 2000, 4000});
  EXPECT_EQ(Internal(hit, 1, 2, levelHigh), kDeviceOk);
  EXPECT_EQ(Stored(), Volts({2000, 4000}));
}

// While it waits the search publishes the range of every frame it has converted: the
// priming frame and the trigger frame, and none that was recorded after the trigger.
TEST_F(AcquisitionTest, TheTriggerSearchPublishesTheRangeOfTheFramesItHasSeen) {
  // Except in the first row, frames after the trigger frame lie outside the expected range, so a
  // range that went on growing would show. In the fired row 2500000 is the trigger frame, and
  // 4000000 and -4500000 come after it.
  const struct {
    const char* name;
    bool edgeClock;
    TriggerSettings trigger;
    std::vector<int32_t> codes;  // the priming frame first
    int32_t lowest;
    int32_t highest;
  } cases[] = {
      {"never reached: every frame examined",
       false,
       {kTriggerLevelHigh, 15.0, 4},
       {500000, -2000000, 3000000, 1000000, 2000000},
       -2000000,
       3000000},
      {"fired: up to the trigger frame",
       false,
       {kTriggerLevelHigh, 0.0, 0},
       {-1000, -4000000, -2000, 2500000, 4000000, -4500000},
       -4000000,
       2500000},
      {"the priming frame's extreme",
       false,
       {kTriggerSlopeFalling, 0.0, 0},
       {-3000000, 1000000, -1000000, -5000000},
       -3000000,
       1000000},
      {"no trigger: the priming and the first frame", false, {}, {7000, -3000, 9000}, -3000, 7000},
      {"an edge clock waits the same way",
       true,
       {kTriggerLevelLow, -1.0, 0},
       {Frame(100, 0), Frame(-300, 1), Frame(-1000, 0), Frame(200, 1), Frame(-2000, 0)},
       Frame(-1000, 0),
       Frame(100, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SignalRange range;
    TriggerSettings trigger = c.trigger;
    trigger.waitingRange = &range;
    const FT_HANDLE handle = Instrument(c.codes);
    if (c.edgeClock) {
      EXPECT_EQ(Edge(handle, {0, 1, 0}, trigger), kDeviceOk);
    } else {
      EXPECT_EQ(Internal(handle, 1, 2, trigger), kDeviceOk);
    }
    double lowest = 0.0;
    double highest = 0.0;
    ASSERT_TRUE(range.Read(lowest, highest));
    EXPECT_EQ(lowest, V(c.lowest));
    EXPECT_EQ(highest, V(c.highest));
  }
}

// Nothing is published before a frame has been converted, and Reset forgets a run's range.
TEST_F(AcquisitionTest, ARangeHoldsNothingUntilAFrameIsSeen) {
  SignalRange range;
  TriggerSettings trigger{kTriggerLevelHigh, 0.0, 0, &range};
  double lowest = 0.0;
  double highest = 0.0;
  const FT_HANDLE failing = Instrument(Counting(1001));
  fake.FailCall(FtCall::Write, FT_IO_ERROR, 1);
  EXPECT_EQ(Internal(failing, 1, 3, trigger), FT_IO_ERROR);
  EXPECT_FALSE(range.Read(lowest, highest)) << "the start command failed: no frame came";

  const FT_HANDLE handle = Instrument({-2000, 4000});
  EXPECT_EQ(Internal(handle, 1, 1, trigger), kDeviceOk);
  ASSERT_TRUE(range.Read(lowest, highest));
  range.Reset();
  EXPECT_FALSE(range.Read(lowest, highest));
}

TEST_F(AcquisitionTest, StopDuringTheTriggerSearchStoresNothing) {
  // The stop request wins over a trigger firing on the same frame.
  stop = 1;
  const FT_HANDLE handle = Instrument(Counting(1001));
  EXPECT_EQ(Internal(handle, 1, 10), kDeviceOk);
  EXPECT_EQ(acquired.load(), 0);
  ExpectNothingPastTheCount();
  ExpectStartedThenStoppedAndPurged();
}

TEST_F(AcquisitionTest, StopSeenOnASkippedFrameEndsAtOnce) {
  // Divider 3 stores frames 1, 4, ..., 1000 from the first block; frame 1001,
  // the first of the next block, is skipped, and the stop is seen there.
  const FT_HANDLE handle = Instrument(Counting(3001));
  StopAtRead(3);
  EXPECT_EQ(Internal(handle, 3, 1000), kDeviceOk);
  // Frames 1, 4, ..., 1000 are (1000 - 1) / 3 + 1 = 334 samples, the last of them in slot 333.
  EXPECT_EQ(acquired.load(), 334);
  EXPECT_EQ(store[333], V(2000 * 1000));
  ExpectNothingPastTheCount();
  ExpectStartedThenStoppedAndPurged();
}

// Unlike a stop during the search, one seen while recording does not discard the frame at hand: at
// divider 1 frame 1001 is due, gets stored and makes the count 1001.
TEST_F(AcquisitionTest, StopSeenOnAStoredFrameKeepsIt) {
  const FT_HANDLE handle = Instrument(Counting(3001));
  StopAtRead(3);
  EXPECT_EQ(Internal(handle, 1, 3000), kDeviceOk);
  EXPECT_EQ(acquired.load(), 1001);
  EXPECT_EQ(store[1000], V(2000 * 1001));
  ExpectNothingPastTheCount();
}

// The stream ends with the first block, so the run polls for a second that does not come. The
// first status call belongs to the start; the third falls inside that wait. Without the stop this
// would end like the Stall case.
TEST_F(AcquisitionTest, StopDuringARefillWaitIsSuccess) {
  const FT_HANDLE handle = Instrument(Counting(1001));
  fake.OnCall([this](const RecordedCall& call, uint32_t nth) {
    if (call.call == FtCall::GetQueueStatus && nth == 3) {
      stop = 1;
    }
  });
  EXPECT_EQ(Internal(handle, 1, 3000), kDeviceOk);
  EXPECT_EQ(acquired.load(), 1000);
  ExpectStartedThenStoppedAndPurged();
}

struct LinkFailure {
  const char* name;
  void (*inject)(ScriptedDriver&);
  DeviceStatus status;
};

void PrintTo(const LinkFailure& c, std::ostream* out) {
  *out << c.name;
}

class LinkFailureTest : public AcquisitionTest,
                        public ::testing::WithParamInterface<LinkFailure> {};

TEST_P(LinkFailureTest, KeepsTheCountAtTheSamplesStoredAndStillStops) {
  const FT_HANDLE handle = Instrument(Counting(3001));
  GetParam().inject(fake);
  EXPECT_EQ(Internal(handle, 1, 3000), GetParam().status);
  // Frames 1 to 1000 came with the first block.
  EXPECT_EQ(acquired.load(), 1000);
  EXPECT_EQ(store[999], V(2000 * 1000));
  ExpectNothingPastTheCount();
  ExpectStartedThenStoppedAndPurged();
}

// Unplug fails the second block's read and the status call before it, then the stop write and the
// purge, and the driver's own error is returned. ShortRead delivers 2999 of a block's 3000 bytes,
// and Stall reports an empty queue; both come back as kCommunicationFailure.
INSTANTIATE_TEST_SUITE_P(
    Failures, LinkFailureTest,
    ::testing::Values(LinkFailure{"Unplug",
                                  [](ScriptedDriver& fake) {
                                    fake.FailCall(FtCall::Read, FT_IO_ERROR, 3, true);
                                    fake.FailCall(FtCall::Write, FT_IO_ERROR, 2, true);
                                    fake.FailCall(FtCall::Purge, FT_IO_ERROR, 1, true);
                                    fake.FailCall(FtCall::GetQueueStatus, FT_IO_ERROR, 2, true);
                                  },
                                  FT_IO_ERROR},
                      LinkFailure{
                          "ShortRead",
                          [](ScriptedDriver& fake) { fake.ShortTransfer(FtCall::Read, 3, 2999); },
                          kCommunicationFailure},
                      LinkFailure{"Stall",
                                  [](ScriptedDriver& fake) {
                                    // The open finds priming plus one block; then nothing more.
                                    std::vector<uint32_t> polls(12, 0);
                                    // 1001 frames of three bytes: 3 for the priming frame and 3000
                                    // for the block.
                                    polls[0] = 3003;
                                    fake.ScriptQueueStatus(polls);
                                  },
                                  kCommunicationFailure}),
    [](const ::testing::TestParamInfo<LinkFailure>& tested) { return tested.param.name; });

// The run goes straight from the failed start to stop and purge without polling, and returns the
// start's error although the two later calls succeed.
TEST_F(AcquisitionTest, FailingStartCommandStillStopsAndPurges) {
  const FT_HANDLE handle = Instrument(Counting(1001));
  fake.FailCall(FtCall::Write, FT_IO_ERROR, 1);
  EXPECT_EQ(Internal(handle, 1, 3), FT_IO_ERROR);
  EXPECT_EQ(CallsSinceOpen(), (Names{"Write", "Write", "Purge"}));
  EXPECT_EQ(acquired.load(), 0);
}

TEST_F(AcquisitionTest, StreamThatNeverComesIsACommunicationFailure) {
  const FT_HANDLE handle = Instrument({}, 1000);  // one byte short of priming plus a block
  EXPECT_EQ(Internal(handle, 1, 3), kCommunicationFailure);
  EXPECT_EQ(acquired.load(), 0);
  ExpectStartedThenStoppedAndPurged();
}

struct Refusal {
  int32_t divider;
  int32_t count;
  bool nullStore;
};

class InternalRefusalTest : public AcquisitionTest,
                            public ::testing::WithParamInterface<Refusal> {};

TEST_P(InternalRefusalTest, RefusedBeforeAnythingIsSent) {
  const FT_HANDLE handle = Instrument(Counting(1001));
  EXPECT_EQ(AcquireInternalClock(driver, handle, GetParam().nullStore ? nullptr : store.data(),
                                 GetParam().divider, GetParam().count, &acquired,
                                 test::MicroVoltBlock(), {}, &stop),
            kInvalidArgument);
  EXPECT_TRUE(CallsSinceOpen().empty());
  EXPECT_EQ(acquired.load(), 0);
}

// The negative dividers of the edge clocks are refused too, since this function serves the
// internal clock only. The store has 4000 slots, so the refusal of 1000001 has to come before
// samples are written.
INSTANTIATE_TEST_SUITE_P(Arguments, InternalRefusalTest,
                         ::testing::Values(Refusal{0, 10, false}, Refusal{-1, 10, false},
                                           Refusal{-2, 10, false}, Refusal{1, 0, false},
                                           Refusal{1, -5, false}, Refusal{1, 1000001, false},
                                           Refusal{1, 10, true}));

// Dividers between the internal clock and the edge clocks, or below them, name no procedure.
TEST_F(AcquisitionTest, ADividerThatNamesNoProcedureIsRefusedBeforeAnythingIsSent) {
  // The values are the gap between the clocks, the first below the edge clocks and the lowest
  // there is, which cannot be negated within int32_t.
  for (const int32_t divider : {0, kEdgeOffDivider - 1, std::numeric_limits<int32_t>::min()}) {
    SCOPED_TRACE(divider);
    const FT_HANDLE handle = Instrument(Counting(1001));
    StoreSink sink(store.data(), &acquired);
    EXPECT_EQ(
        AcquireByClockDivider(driver, handle, sink, divider, 10, test::MicroVoltBlock(), {}, &stop),
        kInvalidArgument);
    EXPECT_TRUE(CallsSinceOpen().empty());
    EXPECT_EQ(acquired.load(), 0);
  }
}

TEST_F(AcquisitionTest, EdgeOnStoresTheFirstFrameOfEachRisingFlag) {
  // Trigger frame 1 has flag 0; then flags 0, 1, 1, 0, 1.
  const FT_HANDLE handle = Instrument({Frame(0, 1), Frame(1, 0), Frame(2, 0), Frame(3, 1),
                                       Frame(4, 1), Frame(5, 0), Frame(6, 1), Frame(7, 0)});
  // Edge 0 is the rising flag; then come the sample count and the limit between edges, where 0
  // means none. Frame 4 still shows flag 1 and is not stored, because a sample needs the change
  // from 0 to 1.
  EXPECT_EQ(Edge(handle, {0, 2, 0}), kDeviceOk);
  EXPECT_EQ(Stored(), Volts({Frame(3, 1), Frame(6, 1)}));
  ExpectNothingPastTheCount();
  ExpectStartedThenStoppedAndPurged();
}

// Frame 1 with code 2001 is below the threshold and frame 2 with 4001 above it. The trigger frame
// is not a sample itself but supplies the flag to compare with; if the comparison began one frame
// later, the fall at frame 3 would be lost.
TEST_F(AcquisitionTest, EdgeOffCountsFromTheTriggerFramesFlag) {
  const TriggerSettings levelHigh{kTriggerLevelHigh, V(3000), 0};
  // Frame 2 fires with flag 1; frame 3 already shows the falling flag.
  const FT_HANDLE handle =
      Instrument({Frame(0, 0), Frame(1, 1), Frame(2, 1), Frame(3, 0), Frame(4, 1), Frame(5, 0)});
  EXPECT_EQ(Edge(handle, {1, 2, 0}, levelHigh), kDeviceOk);
  EXPECT_EQ(Stored(), Volts({Frame(3, 0), Frame(5, 0)}));
}

TEST_F(AcquisitionTest, EdgeWaitLimitEndsAfterThatManyFramesWithoutATransition) {
  // After the trigger frame (flag 0): 1 (sample), 1, 0, 1 (sample), 1, 1, 1 (ends).
  const FT_HANDLE handle =
      Instrument({Frame(0, 0), Frame(1, 0), Frame(2, 1), Frame(3, 1), Frame(4, 0), Frame(5, 1),
                  Frame(6, 1), Frame(7, 1), Frame(8, 1), Frame(9, 0), Frame(10, 1)},
                 1001, 1);
  // Frames 6, 7 and 8 bring no rising edge, so the run ends there as a success with 2 of 100
  // samples. Frame 10 would have been an edge and is not reached.
  EXPECT_EQ(Edge(handle, {0, 100, 3}), kDeviceOk);
  EXPECT_EQ(Stored(), Volts({Frame(2, 1), Frame(5, 1)}));
  ExpectStartedThenStoppedAndPurged();
}

TEST_F(AcquisitionTest, EdgeWaitLimitStartsAgainAfterEachEdge) {
  // After the trigger frame (flag 0), limit 3: two frames without a transition, an edge,
  // two more and an edge, then three without: two samples, though the second edge
  // comes five frames after the trigger.
  const FT_HANDLE handle =
      Instrument({Frame(0, 0), Frame(1, 0), Frame(2, 0), Frame(3, 0), Frame(4, 1), Frame(5, 0),
                  Frame(6, 0), Frame(7, 1), Frame(8, 0), Frame(9, 0), Frame(10, 0), Frame(11, 1)});
  // Frames 8, 9 and 10 use up the limit, so the edge at frame 11 comes too late. A count that ran
  // on from the trigger would end the run before frame 7.
  EXPECT_EQ(Edge(handle, {0, 100, 3}), kDeviceOk);
  EXPECT_EQ(Stored(), Volts({Frame(4, 1), Frame(7, 1)}));
}

struct FirstEdgeCase {
  const char* name;
  uint32_t firstEdge;       // the first edge's limit
  uint32_t betweenEdges;    // the limit between edges
  std::vector<int> stored;  // the frames stored
};

void PrintTo(const FirstEdgeCase& c, std::ostream* out) {
  *out << c.name;
}

class FirstEdgeTest : public AcquisitionTest,
                      public ::testing::WithParamInterface<FirstEdgeCase> {};

// The first edge must come within its limit of the trigger frame; the edges after it may take
// longer, and the limit between edges, where tighter, holds for the first one as well.
TEST_P(FirstEdgeTest, TheFirstEdgesLimitBoundsTheFirstEdgeOnly) {
  const FirstEdgeCase& c = GetParam();
  // After the trigger frame (flag 0): the first edge on the third frame, the next one five
  // frames after it.
  const FT_HANDLE handle =
      Instrument({Frame(0, 0), Frame(1, 0), Frame(2, 0), Frame(3, 0), Frame(4, 1), Frame(5, 1),
                  Frame(6, 0), Frame(7, 0), Frame(8, 0), Frame(9, 1)});
  TriggerSettings trigger;
  trigger.firstEdgeWaitLimit = c.firstEdge;
  EXPECT_EQ(Edge(handle, {0, 2, c.betweenEdges}, trigger), kDeviceOk);
  std::vector<int32_t> frames;
  for (const int n : c.stored) {
    frames.push_back(Frame(n, 1));
  }
  EXPECT_EQ(Stored(), Volts(frames));
  ExpectStartedThenStoppedAndPurged();
}

// The first edge is on the third frame after the trigger, so a limit of 3 just reaches it and 2
// ends the run a frame before. With 3 and 4, frames 5 to 8 use up the limit between edges and the
// edge at frame 9 is missed. Where both limits are set the smaller one decides the first edge, as
// 9 with 2 and 2 with 9 show.
INSTANTIATE_TEST_SUITE_P(
    Limits, FirstEdgeTest,
    ::testing::Values(FirstEdgeCase{"ComesOnItsLastFrame", 3, 0, {4, 9}},
                      FirstEdgeCase{"ComesAFrameLate", 2, 0, {}},
                      FirstEdgeCase{"OneFrame", 1, 0, {}}, FirstEdgeCase{"NoLimit", 0, 0, {4, 9}},
                      FirstEdgeCase{"ThenTheLimitBetweenEdgesEndsIt", 3, 4, {4}},
                      FirstEdgeCase{"TheTighterLimitBetweenEdgesHolds", 9, 2, {}},
                      FirstEdgeCase{"TheTighterFirstLimitHolds", 2, 9, {}}),
    [](const ::testing::TestParamInfo<FirstEdgeCase>& tested) { return tested.param.name; });

// The filler code 1 holds the flag at 1 from the priming frame on, so there is no rise to store
// and, with no limit, only the stop ends the run. It comes with the third block, read 4, and no
// fifth read may follow.
TEST_F(AcquisitionTest, EdgeClockWithoutTransitionsWaitsUntilStop) {
  const FT_HANDLE handle = Instrument({}, 3001, 1);
  StopAtRead(4);
  EXPECT_EQ(Edge(handle, {0, 10, 0}), kDeviceOk);
  EXPECT_EQ(acquired.load(), 0);
  EXPECT_EQ(fake.CallCount(FtCall::Read), 4u);
  ExpectStartedThenStoppedAndPurged();
}

// The edge clock takes a count of 0, which the internal clock refuses. The flag does rise at frame
// 3, so an edge search begun all the same would store a sample.
TEST_F(AcquisitionTest, EdgeClockWithNoSamplesToStoreReadsNothingAfterTheTrigger) {
  const FT_HANDLE handle = Instrument({0, 1, 2, 3});
  EXPECT_EQ(Edge(handle, {0, 0, 0}), kDeviceOk);
  EXPECT_EQ(acquired.load(), 0);
  ExpectNothingPastTheCount();
  ExpectStartedThenStoppedAndPurged();
}

TEST_F(AcquisitionTest, EdgeClockUnplugKeepsTheSamplesStored) {
  std::vector<int32_t> codes;
  for (int32_t n = 0; n < 1001; ++n) {
    codes.push_back(Frame(n, n % 2));
  }
  const FT_HANDLE handle = Instrument(codes, 3001);
  fake.FailCall(FtCall::Read, FT_IO_ERROR, 3, true);
  // Trigger frame 1 (flag 1); rising edges at frames 3, 5, ..., 999.
  EXPECT_EQ(Edge(handle, {0, 2000, 0}), FT_IO_ERROR);
  // Edges at 3, 5, ..., 999 make (999 - 3) / 2 + 1 = 499. Frame 1 also has flag 1 but is the
  // trigger frame, and the failing third read keeps later edges out.
  EXPECT_EQ(acquired.load(), 499);
  EXPECT_EQ(store[498], V(Frame(999, 1)));
  ExpectStartedThenStoppedAndPurged();
}

struct EdgeRefusal {
  uint8_t edge;
  uint8_t triggerMode;
  int32_t count;
};

class EdgeRefusalTest : public AcquisitionTest,
                        public ::testing::WithParamInterface<EdgeRefusal> {};

TEST_P(EdgeRefusalTest, RefusedAndTheInstrumentNeverStarted) {
  const FT_HANDLE handle = Instrument(Counting(1001));
  TriggerSettings trigger;
  trigger.triggerMode = GetParam().triggerMode;
  EXPECT_EQ(Edge(handle, {GetParam().edge, GetParam().count, 0}, trigger), kInvalidArgument);
  EXPECT_TRUE(CallsSinceOpen().empty());
}

// An edge clock refuses the edge triggers, whether the trigger's direction is the clock's own or
// the opposite. Edge 2 is neither direction, and a count of 1000001 is refused as on the internal
// clock.
INSTANTIATE_TEST_SUITE_P(Arguments, EdgeRefusalTest,
                         ::testing::Values(EdgeRefusal{0, kTriggerEdgeOn, 10},
                                           EdgeRefusal{1, kTriggerEdgeOff, 10},
                                           EdgeRefusal{0, kTriggerEdgeOff, 10},
                                           EdgeRefusal{2, kTriggerNone, 10},
                                           EdgeRefusal{0, kTriggerNone, 1000001}));

}  // namespace
}  // namespace ktv
