// The run on real threads: the simulated instrument on the steady clock where
// pacing matters, on a virtual clock (touched by the run thread only) where
// only the stream does, and the scripted fake for exact driver behaviour.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "RunFixture.h"
#include "device/CalibrationBlock.h"
#include "device/CalibrationCurve.h"
#include "device/DeviceStatus.h"
#include "device/backends/scripted/ScriptedDriver.h"
#include "device/backends/simulated/SimulatedCalibration.h"
#include "device/backends/simulated/SimulatedDriver.h"
#include "device/backends/simulated/SimulationSetup.h"
#include "tests/device/ParsedSetup.h"
#include "view/VoltScale.h"
#include "view/render/PlotStyle.h"

namespace ktv::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr char kNotFound[] = "デバイスが見つかりません";
constexpr char kInvalidParameter[] = "パラメータが無効です";

// Volts the run must store for frame n of the counter pattern.
double CounterVolts(uint64_t frame) {
  // Codes are the frame number modulo 2^22, so frame 4194303 is the highest code and frame 4194304
  // reads code 0 again.
  const SimulatedCalibration cal = DefaultSimulatedCalibration();
  // Static, so the curve is built on the first call and reused; ExpectCounterFrames comes here
  // once per sample, up to a million times in one case.
  static const CalibrationCurve curve =
      BuildCalibrationCurve(MakeCalibrationBlock(cal.pointVolts, cal.pointCodes));
  return CodeToVolts(curve, static_cast<int32_t>(frame % (uint64_t{1} << 22)));
}

// Sample i of an untriggered run is frame 1 + i * divider (frame 0 primes).
void ExpectCounterFrames(const SampleStore& samples, int32_t count, int32_t divider) {
  // Counts the mismatches but prints only the first three, because ++wrong runs only when a sample
  // differs. A run shifted by one frame would otherwise report a failure for each sample.
  int32_t wrong = 0;
  for (int32_t i = 0; i < count; ++i) {
    // With divider 5, samples 0, 1 and 2 are frames 1, 6 and 11. Both factors are widened first so
    // the product cannot overflow 32 bits. The comparison is exact because the expected volts come
    // from the same curve arithmetic.
    const double expected = CounterVolts(1 + uint64_t(i) * uint64_t(divider));
    if (samples[i] != expected && ++wrong <= 3) {
      ADD_FAILURE() << "sample " << i << " is " << samples[i] << ", want " << expected;
    }
  }
  EXPECT_EQ(wrong, 0);
}

// Runs the engine against the simulated instrument. A test calls Simulate or SimulateFast before
// it starts a run, and may call them again for another case. Both destroy the previous backend,
// which the fixture's driver still refers to until UseBackend replaces it, so the earlier run must
// have been joined by then.
class SimulatedRun : public RunFixture {
 protected:
  // On the steady clock, so the stream arrives at 50 kHz as from the instrument.
  void Simulate(const std::string& setup) {
    backend = std::make_unique<SimulatedDriver>(ParsedSetup(setup), steady);
    UseBackend(*backend, steady);
  }
  // On a virtual clock that only the run thread moves: no real waiting.
  void SimulateFast(const std::string& setup) {
    backend = std::make_unique<SimulatedDriver>(ParsedSetup(setup), virtualClock);
    UseBackend(*backend, virtualClock);
  }

  SteadyClock steady;
  VirtualClock virtualClock;
  std::unique_ptr<SimulatedDriver> backend;
};

// A 2000-sample untriggered run lasts 40 ms at 50 kHz. The previous recording is put in place
// first so that leftovers from it (divider 50, 3 samples, trigger mode 2) would show up in the
// settings checks.
TEST_F(SimulatedRun, CompleteRunCallsTheWindowInOrderAndLeavesTheRecording) {
  Simulate("signal=dc:2V");
  PutPreviousRecording();
  panel.count = 2000;
  RunToIdle();

  // The entries up to SelectedSerialIndex are the panel being read before the instrument is
  // opened; a run that finds no instrument goes from there straight to its message. The last four
  // follow the recording itself.
  EXPECT_THAT(Calls(),
              ElementsAre("SetControlsEnabled(false)", "ClockDividerFromPanel",
                          "ReadCountFromPanel", "TriggerModeFromPanel", "ReadThresholdFromPanel",
                          "SelectedSerialIndex", "RecordingWith", "RestoreWindowTitle",
                          "ClearStatistics", "ClearCursorReadouts", "ShowAcquisitionInfo",
                          "UpdateStatistics", "UpdateCursorReadouts", "ReturnToIdle"));
  // Trigger mode 0 has nothing to wait for, so the Waiting banner must not appear at all.
  EXPECT_THAT(Banners(), ElementsAre(Banner::StandBy, Banner::Acquiring, Banner::StandBy));
  EXPECT_THAT(Messages(), IsEmpty());
  EXPECT_TRUE(RunningAtBusy()) << "Stop must be enabled while busy";
  EXPECT_FALSE(RunningAtIdle()) << "Stop must be disabled again at idle";

  EXPECT_TRUE(state.settings.hasData);
  EXPECT_EQ(state.settings.sampleCount, 2000);
  EXPECT_EQ(state.settings.clockDivider, 1);
  EXPECT_EQ(state.settings.triggerMode, 0);
  EXPECT_EQ(state.zoom.zoomLengths[0], 2000u);
  EXPECT_EQ(state.zoom.zoomLevel, 0u);
  EXPECT_TRUE(state.zoom.zoomAvailable);
  EXPECT_EQ(state.zoom.viewStart, 0u);
  EXPECT_EQ(state.cursor.cursorSample, 0u);
  EXPECT_NEAR(state.samples[1999], 2.0, 1e-3);

  const Rect plot = state.geometry.plotRect;
  // The signal is constant, so the whole trace lies on one row and sample 1000 gives the row for
  // both columns tested. The mask drops the alpha byte, which Pixel removes as well.
  const int32_t traceRow = VoltsToY(state.geometry, state.samples[1000]);
  EXPECT_EQ(Pixel(plot.left + 300, traceRow), kTraceGreen & 0xffffffu);
  EXPECT_EQ(Pixel(plot.right, traceRow), kTraceGreen & 0xffffffu) << "the last column is drawn";
  EXPECT_EQ(Pixel(plot.left, plot.bottom), kCursorRed & 0xffffffu) << "cursor at sample 0";
}

// Divider 1 stores frames 1 to 1000000, which would take 20 s on the steady clock; divider 5 ends
// at frame 1 + 29999 * 5 = 149996. Both stay below 2^22, so the pattern does not wrap and a lost
// or repeated frame cannot match by chance.
TEST_F(SimulatedRun, CounterPatternIsStoredExactly) {
  struct Case {
    int32_t divider;
    int32_t count;
  };
  for (const Case c : {Case{1, 1000000}, Case{5, 30000}}) {
    SCOPED_TRACE(c.divider);
    SimulateFast("counter");
    panel.clockDivider = c.divider;
    panel.count = c.count;
    RunToIdle();
    // Clears what the host recorded before the next case. The run thread is already joined here,
    // so the state can be read without a lock.
    host->Reset();
    EXPECT_EQ(state.settings.sampleCount, c.count);
    EXPECT_TRUE(state.settings.hasData);
    ExpectCounterFrames(state.samples, c.count, c.divider);
  }
}

// Whatever the panel gives, the store's bounds hold for the map and the engine.
TEST_F(SimulatedRun, CountFromThePanelIsHeldToTheStore) {
  struct Case {
    int32_t panelCount;
    int32_t stored;
  };
  // Zero and negative counts are raised to 1, and one more than the store holds is cut to
  // kMaxSamples. Neither is treated as an error, hence no message.
  for (const Case c : {Case{0, 1}, Case{-5, 1}, Case{kMaxSamples + 1, kMaxSamples}}) {
    SCOPED_TRACE(c.panelCount);
    SimulateFast("counter");
    panel.count = c.panelCount;
    RunToIdle();
    host->Reset();
    EXPECT_THAT(Messages(), IsEmpty());
    EXPECT_EQ(state.settings.sampleCount, c.stored);
    // With divider 1, sample index stored - 1 is frame 1 + (stored - 1) = stored, which proves the
    // run filled the store right up to its last permitted slot.
    EXPECT_EQ(state.samples[c.stored - 1], CounterVolts(c.stored))
        << "the last frame is the last sample";
  }
}

// A run stopped before its trigger has already replaced the settings, so the old recording is gone
// and nothing takes its place.
TEST_F(SimulatedRun, StopWhileWaitingLeavesNoRecordingAndNoMessage) {
  Simulate("signal=dc:0V");
  PutPreviousRecording();
  panel.triggerMode = 1;  // Level-H above 5 V never fires
  panel.threshold = 5.0;
  Start();
  // The stop must come while the run is waiting for its trigger; requested earlier, it could end
  // the run before the Waiting banner that is checked below.
  ASSERT_TRUE(WaitForBanner(Banner::Waiting));
  // The refusal must leave runThread alone, since it still owns the first run and WaitForIdle
  // joins it afterwards.
  EXPECT_FALSE(StartRun(state, *driver, *host, runThread)) << "a second Start while running";
  RequestStop(state);
  WaitForIdle();

  EXPECT_THAT(Banners(), ElementsAre(Banner::StandBy, Banner::Waiting, Banner::StandBy));
  EXPECT_THAT(Messages(), IsEmpty());
  EXPECT_EQ(state.settings.sampleCount, 0);
  EXPECT_FALSE(state.settings.hasData);
  EXPECT_EQ(state.settings.triggerMode, 1) << "the new settings stay committed";
  const std::vector<std::string> calls = Calls();
  // With no samples there is nothing to summarise, so the final information and statistics calls
  // are skipped and only the return to idle remains.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "ShowAcquisitionInfo"), 0);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "UpdateStatistics"), 0);
  EXPECT_EQ(calls.back(), "ReturnToIdle");
}

// While the banner reads "Waiting" the tooltip says what the run waits for and the range the
// signal has shown so far; once samples come, in a run without a trigger, and before and
// after a run, it says nothing.
TEST_F(SimulatedRun, TheWaitingTipSaysWhatTheRunWaitsForOnlyWhileItWaits) {
  // The first two cases can never fire: a 2 V square wave stays below 15 V, and a flag held at 0
  // has no rising edge. In the third, 1 V is above the 0 V level at once, so the run is acquiring
  // and the tip is empty. The edge tip names no threshold.
  const struct {
    const char* setup;
    uint8_t mode;
    double threshold;
    Banner banner;
    const char* tip;
  } cases[] = {
      {"signal=square:2V:1kHz", 1, 15.0, Banner::Waiting,
       "waiting for Level-H at 15.00000 V; signal so far \u22122.00 \u2026 2.00 V"},
      {"signal=dc:-1V,flag=0", 5, 0.0, Banner::Waiting,
       "waiting for Edge-On; signal so far \u22121.00 \u2026 \u22121.00 V"},
      {"signal=dc:1V", 1, 0.0, Banner::Acquiring, ""},
      {"signal=dc:1V", 0, 0.0, Banner::Acquiring, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setup);
    Simulate(c.setup);
    panel.clockDivider = 50000;  // 1 Hz: the run outlasts the test
    panel.count = 1000;
    panel.triggerMode = c.mode;
    panel.threshold = c.threshold;
    EXPECT_EQ(TriggerWaitTip(state), "") << "before the run";
    Start();
    ASSERT_TRUE(WaitForBanner(c.banner));
    std::string tip = TriggerWaitTip(state);
    // The banner can appear before the signal has shown its full range, as the square wave must be
    // seen at both -2 V and 2 V. Polls for up to 1000 * 10 ms = 10 s and leaves the verdict to the
    // comparison after the loop.
    for (int polls = 0; tip != c.tip && polls < 1000; ++polls) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      tip = TriggerWaitTip(state);
    }
    EXPECT_EQ(tip, c.tip);
    RequestStop(state);
    WaitForIdle();
    EXPECT_EQ(TriggerWaitTip(state), "") << "after the run";
    // WaitForBanner accepts a banner from anywhere in the recorded history, so one left over from
    // this case could satisfy the next case's wait too early.
    host->Reset();
  }
}

// Link failures: the samples stored before the failure stay the recording,
// and the failure's message comes after the final drawing.
TEST_F(SimulatedRun, LinkFailureKeepsTheSamplesStoredAndReportsIt) {
  // The first line of the message is the general status text and the second tells the cause.
  // Stalled and short streams share both texts; an unplugged instrument has its own.
  const struct {
    const char* fault;
    const char* first;
    const char* cause;
  } cases[] = {
      {"unplug=30000", "その他のエラーが発生しました", "the instrument was unplugged"},
      {"stall=30000", "通信エラーが発生しました",
       "the stream stopped (no data in time, or bytes were lost)"},
      {"short=30000", "通信エラーが発生しました",
       "the stream stopped (no data in time, or bytes were lost)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    SimulateFast(std::string("counter,") + c.fault);
    panel.count = 100000;
    RunToIdle();

    // Fatal on purpose: the checks below index Messages()[0] and step past the ShowMessage entry
    // in the timeline.
    ASSERT_EQ(Messages().size(), 1u);
    // The number kept is taken from the committed settings, so the message and the recording must
    // agree on it.
    EXPECT_EQ(Messages()[0], std::string(c.first) + "\nrecording: " + c.cause + "; " +
                                 std::to_string(state.settings.sampleCount) +
                                 " of 100000 samples were kept");
    EXPECT_EQ(BannerAtMessage(), Banner::StandBy);
    const std::vector<std::string> timeline = Timeline();
    const auto message = std::find(timeline.begin(), timeline.end(), "ShowMessage");
    EXPECT_EQ(std::find(message, timeline.end(), "Invalidate"), timeline.end())
        << "nothing is drawn after the message";
    EXPECT_EQ(*(message + 1), "ReturnToIdle");

    EXPECT_GT(state.settings.sampleCount, 0);
    // The exact count depends on how much had been stored when the fault was noticed, so only the
    // bounds are fixed; the pattern check below proves that what was kept is unbroken.
    EXPECT_LE(state.settings.sampleCount, 30000);
    EXPECT_TRUE(state.settings.hasData);
    EXPECT_EQ(state.zoom.zoomLengths[0], static_cast<uint32_t>(state.settings.sampleCount));
    EXPECT_NE(std::find(timeline.begin(), timeline.end(), "UpdateStatistics"), timeline.end());
    ExpectCounterFrames(state.samples, state.settings.sampleCount, 1);
    host->Reset();
  }
}

// The fault comes early enough that no sample is stored. The settings were committed before that,
// so the previous recording does not come back, unlike a failure to open or to read the
// calibration.
TEST_F(SimulatedRun, LinkFailureBeforeTheFirstSampleLeavesAnEmptyRun) {
  SimulateFast("counter,stall=500");
  PutPreviousRecording();
  RunToIdle();
  EXPECT_THAT(Messages(), ElementsAre(std::string(DeviceStatusMessage(kCommunicationFailure)) +
                                      "\nrecording: the stream stopped (no data in time, or "
                                      "bytes were lost); no samples were kept"));
  EXPECT_EQ(BannerAtMessage(), Banner::StandBy);
  EXPECT_EQ(state.settings.sampleCount, 0);
  EXPECT_FALSE(state.settings.hasData);
}

// The clock and the trigger cannot both use an edge. The refusal comes after the commit, so the
// rejected divider -1 and mode 6 stay in the settings while the recording is left empty.
TEST_F(SimulatedRun, EdgeClockWithEdgeTriggerIsRefusedAfterTheCommit) {
  SimulateFast("counter");
  PutPreviousRecording();
  panel.clockDivider = -1;  // Edge-On
  panel.triggerMode = 6;    // Edge-Off
  RunToIdle();
  EXPECT_THAT(Messages(), ElementsAre(std::string(kInvalidParameter) +
                                      "\nrecording: the settings were refused (clock, count or "
                                      "trigger); no samples were kept"));
  EXPECT_EQ(BannerAtMessage(), Banner::StandBy);
  EXPECT_EQ(state.settings.sampleCount, 0);
  EXPECT_FALSE(state.settings.hasData);
  EXPECT_EQ(state.settings.clockDivider, -1);
  EXPECT_EQ(state.settings.triggerMode, 6);
  EXPECT_FALSE(RunningAtIdle());
}

// Runs the engine against a driver whose stream, failures and call hooks the test dictates. The
// constructor already connects the fake, so a test only adds instruments and starts; a test that
// wants another driver calls UseBackend again.
class ScriptedRun : public RunFixture {
 protected:
  ScriptedRun() { UseBackend(fake, clock); }

  // Frames of code 0 (0 V), then 1 V, as volts = code / 1e6 reads them.
  std::size_t AddInstrument(const std::string& serial, int32_t quietFrames = 0) {
    // Each frame is three bytes, lowest first: code 1000000 is 0x0F4240 and goes out as 40, 42,
    // 0F. The stream holds 20000 frames and then ends, so a count above that makes the run fail
    // for lack of data. The index returned is the one IsOpen takes.
    ScriptedDevice device;
    device.serial = serial;
    for (int32_t n = 0; n < 20000; ++n) {
      const int32_t code = n < quietFrames ? 0 : 1000000;
      device.stream.push_back(static_cast<uint8_t>(code));
      device.stream.push_back(static_cast<uint8_t>(code >> 8));
      device.stream.push_back(static_cast<uint8_t>(code >> 16));
    }
    ScriptedDriver::PutCalibration(
        device, MakeCalibrationBlock({-5.0, -3.0, -1.0, 1.0, 3.0, 5.0},
                                     {-5000000, -3000000, -1000000, 1000000, 3000000, 5000000}));
    return fake.AddDevice(std::move(device));
  }

  // The values mirror PutPreviousRecording and must be changed together with it.
  void ExpectPreviousRecordingKept() {
    EXPECT_TRUE(state.settings.hasData);
    EXPECT_EQ(state.settings.clockDivider, 50);
    EXPECT_EQ(state.settings.sampleCount, 3);
    EXPECT_EQ(state.settings.triggerMode, 2);
    EXPECT_EQ(state.settings.triggerThreshold, -1.25);
    EXPECT_EQ(state.samples[0], 7.0);
    EXPECT_EQ(state.samples[2], 9.0);
  }

  // Must stay declared before fake, which is constructed from it; members are initialised in order
  // of declaration.
  VirtualClock clock;
  ScriptedDriver fake{clock};
};

// Selection -1 opens by the description text, while selection 1 looks up serialNumbers[1] and
// opens by "1002". The instruments have no calibration or stream because the run is made to fail
// at its first EEPROM read.
TEST_F(ScriptedRun, OpensTheSelectedInstrumentOrAnyByDescription) {
  struct Case {
    int32_t selection;
    const char* openText;
  };
  for (const Case c : {Case{-1, "KTV-58"}, Case{1, "1002"}}) {
    SCOPED_TRACE(c.openText);
    // Lives for one pass of the loop only, which works because RunToIdle has joined the run thread
    // before it goes out of scope.
    ScriptedDriver local{clock};
    UseBackend(local, clock);
    state.serialNumbers[0] = 1001;
    state.serialNumbers[1] = 1002;
    for (const char* serial : {"1001", "1002"}) {
      ScriptedDevice device;
      device.serial = serial;
      local.AddDevice(std::move(device));
    }
    local.FailCall(FtCall::ReadEE, 4);  // stop right after the open
    panel.selectedSerial = c.selection;
    RunToIdle();
    host->Reset();
    const std::vector<RecordedCall>& calls = local.calls();
    const auto open = std::find_if(calls.begin(), calls.end(), [](const RecordedCall& call) {
      return call.call == FtCall::OpenEx;
    });
    ASSERT_NE(open, calls.end());
    EXPECT_EQ(open->text, c.openText);
    // Exactly one open is allowed, so the run may not try one way of opening and then fall back on
    // another.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const RecordedCall& call) { return call.call == FtCall::OpenEx; }),
              1);
  }
}

// The window learns which instrument the run opened, by the serial selected or, opening by
// description, the first KTV-58 listed; and what its calibration lets the signal reach.
TEST_F(ScriptedRun, TellsTheWindowWhichInstrumentItRecordsWith) {
  AddInstrument("4242");
  AddInstrument("4243");
  state.serialNumbers[0] = 4242;
  state.serialNumbers[1] = 4243;
  // Built from the same calibration points as AddInstrument writes, so the limits can be compared
  // exactly; the two lists must be kept equal.
  const ReachableVolts reach = ReachableVoltsOf(BuildCalibrationCurve(
      MakeCalibrationBlock({-5.0, -3.0, -1.0, 1.0, 3.0, 5.0},
                           {-5000000, -3000000, -1000000, 1000000, 3000000, 5000000})));
  for (const auto& [selection, serial] : {std::pair{-1, "4242"}, std::pair{1, "4243"}}) {
    SCOPED_TRACE(serial);
    panel.selectedSerial = selection;
    panel.count = 10;
    RunToIdle();
    ASSERT_EQ(host->instruments_.size(), 1u);
    EXPECT_EQ(host->instruments_[0].serial, serial);
    EXPECT_EQ(host->instruments_[0].reach.lowest, reach.lowest);
    EXPECT_EQ(host->instruments_[0].reach.highest, reach.highest);
    EXPECT_TRUE(state.settings.hasData);
    host->Reset();
  }
}

// The failure comes before the commit, so the settings and samples of the earlier recording stay
// whole and the image is not redrawn.
TEST_F(ScriptedRun, NoInstrumentLeavesThePreviousRecording) {
  PutPreviousRecording();
  RunToIdle();
  EXPECT_THAT(Messages(), ElementsAre(std::string(kNotFound) +
                                      "\nopening the instrument: no KTV-58 is attached"));
  ExpectPreviousRecordingKept();
  EXPECT_THAT(Calls(),
              ElementsAre("SetControlsEnabled(false)", "ClockDividerFromPanel",
                          "ReadCountFromPanel", "TriggerModeFromPanel", "ReadThresholdFromPanel",
                          "SelectedSerialIndex", "ShowMessage", "ReturnToIdle"));
  EXPECT_THAT(Banners(), IsEmpty()) << "nothing drawn before the commit";
}

// Here the instrument is already open when the failure comes. Close must be the last driver call,
// or the device would stay held after the run, and the earlier recording survives since nothing
// was committed yet.
TEST_F(ScriptedRun, CalibrationFailureClosesTheInstrumentAndKeepsTheRecording) {
  const std::size_t index = AddInstrument("1001");
  PutPreviousRecording();
  fake.FailCall(FtCall::ReadEE, 4, 3);
  RunToIdle();
  EXPECT_THAT(Messages(), ElementsAre(std::string(DeviceStatusMessage(4)) +
                                      "\nreading the calibration: the instrument was unplugged"));
  EXPECT_FALSE(fake.IsOpen(index));
  EXPECT_EQ(fake.calls().back().call, FtCall::Close);
  ExpectPreviousRecordingKept();
}

TEST_F(ScriptedRun, StopPartWayKeepsTheSamplesStoredSoFar) {
  const std::size_t index = AddInstrument("1001");
  // Raised on the run thread at the fifth block, mid-recording.
  fake.OnCall([this](const RecordedCall& call, uint32_t nth) {
    if (call.call == FtCall::Read && nth == 5) {
      state.stopRequest = 1;
    }
  });
  // Half of the 20000 frames available, so the stream cannot run dry and only the stop can explain
  // a short recording.
  panel.count = 10000;
  RunToIdle();
  EXPECT_THAT(Messages(), IsEmpty());
  EXPECT_GT(state.settings.sampleCount, 0);
  EXPECT_LT(state.settings.sampleCount, 10000);
  EXPECT_TRUE(state.settings.hasData);
  EXPECT_EQ(state.zoom.zoomLengths[0], static_cast<uint32_t>(state.settings.sampleCount));
  EXPECT_FALSE(fake.IsOpen(index));
  const std::vector<std::string> calls = Calls();
  // A stopped run that has samples ends with the same four calls as a complete one.
  EXPECT_THAT(std::vector<std::string>(calls.end() - 4, calls.end()),
              ElementsAre("ShowAcquisitionInfo", "UpdateStatistics", "UpdateCursorReadouts",
                          "ReturnToIdle"));
}

// The driver's account of a failed link names the cause in the message.
TEST_F(ScriptedRun, ALinkFailureTheDriverExplainsIsToldInItsWords) {
  AddInstrument("1001");
  // Told once the stream runs: what the open itself saw is not the recording's.
  fake.OnCall([this](const RecordedCall& call, uint32_t) {
    if (call.call == FtCall::Write && call.args[2] == kStartCommand) {
      fake.SetLinkFault(LinkFault::kNotAnswering);
    }
  });
  panel.count = 100000;  // more than the stream holds
  RunToIdle();
  ASSERT_GT(state.settings.sampleCount, 0);
  EXPECT_THAT(Messages(), ElementsAre(std::string(DeviceStatusMessage(kCommunicationFailure)) +
                                      "\nrecording: the instrument stopped answering on USB; " +
                                      std::to_string(state.settings.sampleCount) +
                                      " of 100000 samples were kept"));
}

// The 4500 quiet frames at 0 V keep the trigger waiting first; with the 8000 samples wanted that
// makes 12500 frames, within the 20000 the stream holds.
TEST_F(ScriptedRun, BannerSwitchesToAcquisitionWithTheFirstSample) {
  AddInstrument("1001", 4500);
  panel.triggerMode = 1;  // Level-H at 0.5 V: fires on the first 1 V frame
  panel.threshold = 0.5;
  panel.count = 8000;
  // Holds the run thread at the first read after samples exist, until the
  // monitor has switched the banner: the switch must not wait for the end.
  bool switchedMidRun = false;
  int32_t countWhenSwitched = 0;
  fake.OnCall([&](const RecordedCall& call, uint32_t) {
    // Lets reads through until a sample exists, and again once the switch has been seen, so the
    // run thread is normally held just once. A wait that times out leaves the flag false and the
    // final check fails.
    if (call.call != FtCall::Read || state.acquiredCount.load() == 0 || switchedMidRun) {
      return;
    }
    switchedMidRun = host->WaitFor(std::chrono::seconds(10), [&] {
      return !host->banners_.empty() && host->banners_.back() == Banner::Acquiring;
    });
    // The run thread is the one held here, so the count cannot move between the switch and this
    // load.
    countWhenSwitched = state.acquiredCount.load();
  });
  RunToIdle();
  EXPECT_TRUE(switchedMidRun);
  EXPECT_GT(countWhenSwitched, 0);
  EXPECT_LT(countWhenSwitched, 8000);
  EXPECT_THAT(Banners(),
              ElementsAre(Banner::StandBy, Banner::Waiting, Banner::Acquiring, Banner::StandBy));
  EXPECT_EQ(state.settings.sampleCount, 8000);
  EXPECT_EQ(state.samples[0], 1.0) << "the trigger frame is the first sample";
}

}  // namespace
}  // namespace ktv::test
