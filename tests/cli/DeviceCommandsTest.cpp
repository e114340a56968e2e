// The device subcommands of ktv58 end to end on the simulated instrument's
// counter pattern: frame n carries code n, so every stored sample says which
// frame it was.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>

#include "CliFixture.h"
#include "cli/CommandTable.h"
#include "device/CalibrationCurve.h"
#include "device/backends/simulated/SimulatedCalibration.h"
#include "files/FileMessages.h"

namespace ktv {
namespace {

using test::RunTool;
using test::ToolRun;

// Tests call Record first, which runs the command and loads the resulting file into header, store
// and written; ExpectFrames then checks those fields against FrameVolts. A second Record in the
// same test replaces the first result.
class DeviceCommands : public test::CliFixture {
 protected:
  // The volts the program gives for frame n of the counter pattern.
  static double FrameVolts(int64_t frame) {
    // The curve is static, so it is built once, on the first call, and shared by later calls;
    // ExpectFrames may ask for many thousands of frames.
    const SimulatedCalibration cal = DefaultSimulatedCalibration();
    static const CalibrationCurve curve =
        BuildCalibrationCurve(MakeCalibrationBlock(cal.pointVolts, cal.pointCodes));
    // Codes have 22 bits, so the pattern repeats after 4194304 frames: frame 4194305 would carry
    // code 1 again.
    return CodeToVolts(curve, static_cast<int32_t>(frame % (1 << 22)));
  }

  // Records into a waveform file; the samples read back are in store.
  ToolRun Record(std::vector<std::string> args) {
    const std::string path = Path("r.zdw");
    // A file left by an earlier Record in the same test would be read back as this run's result.
    // With it gone, written being false shows that this run produced no readable file.
    std::remove(path.c_str());
    args.insert(args.begin(), "record");
    args.insert(args.end(), {"-o", path});
    const ToolRun run = RunTool(args);
    // Reset as well, so that a failed read does not leave the previous run's sample count or
    // trigger fields to be checked.
    header = WaveformHeader{};
    std::string message;
    // The outcome is kept rather than asserted, because several tests expect no file at all.
    written = ReadWaveformFile(path, header, store, message);
    return run;
  }

  // Sample i is frame first + step * i.
  void ExpectFrames(int64_t first, int64_t step, int32_t count) {
    // A fatal assertion here ends only this helper; the calling test goes on with its next
    // statement.
    ASSERT_TRUE(written);
    ASSERT_EQ(header.sampleCount, count);
    for (int32_t i = 0; i < count; ++i) {
      // Exact equality of doubles is intended: the file must hold the very value the calibration
      // curve gives for that code. Stopping at the first mismatch avoids a message for every later
      // sample when one frame is lost.
      ASSERT_EQ(store[i], FrameVolts(first + step * i)) << "sample " << i;
    }
  }

  // Record does not clear this itself, so only the first header.sampleCount entries should be
  // looked at.
  SampleStore store;
  WaveformHeader header;
  bool written = false;
};

TEST_F(DeviceCommands, InternalClockKeepsEveryDthFrameFromTheTriggerFrame) {
  // No trigger: the first frame after the priming frame fires.
  ToolRun run = Record({"--clock", "10kHz", "--count", "200", "--simulate=counter"});
  EXPECT_EQ(run.code, kExitSuccess) << run.err;
  EXPECT_EQ(run.err, "ktv58 record: 200 samples kept in " + Path("r.zdw") + "\n");
  // 10 kHz is every fifth frame of the 50 kHz stream, so the samples are frames 1, 6, 11 and so on
  // up to 1 + 5 * 199 = 996.
  ExpectFrames(1, 5, 200);
  EXPECT_EQ(header.clockDivider, 5);

  // Level-H between frames 4999 and 5000 fires at frame 5000.
  char threshold[64];
  // Halfway between two neighbouring codes, the threshold equals no frame's volts, so the firing
  // frame does not hang on how equality is treated. Nine decimals keep the printed text close to
  // the midpoint.
  std::snprintf(threshold, sizeof threshold, "%.9f", (FrameVolts(4999) + FrameVolts(5000)) / 2);
  run = Record({"--clock", "25kHz", "--count", "50", "--trigger", "Level-H", "--threshold",
                threshold, "--serial", "1001", "--simulate=counter"});
  EXPECT_EQ(run.code, kExitSuccess) << run.err;
  // The trigger frame itself is sample 0; with divider 2 the last of the 50 samples is frame 5098.
  ExpectFrames(5000, 2, 50);
  EXPECT_EQ(header.triggerMode, 1);
  // The option gave the midpoint, half a code step from this value, hence a tolerance instead of
  // equality.
  EXPECT_NEAR(header.triggerThreshold, FrameVolts(5000), 1e-5);
}

TEST_F(DeviceCommands, EdgeClockStoresTheFirstFrameOfEachNewFlagLevel) {
  // The flag is bit 0 of the frame index; frame 1 (flag 1) is the trigger frame.
  ToolRun run = Record({"--clock", "Edge-On", "--count", "40", "--simulate=counter"});
  EXPECT_EQ(run.code, kExitSuccess) << run.err;
  // The trigger frame is not stored here, unlike with the internal clock. After frame 1 the flag
  // next turns to 1 at frame 3, so the samples are frames 3, 5 and so on up to 81.
  ExpectFrames(3, 2, 40);
  run = Record({"--clock", "Edge-Off", "--count", "40", "--simulate=counter"});
  EXPECT_EQ(run.code, kExitSuccess) << run.err;
  // With the falling level the first change after trigger frame 1 is already frame 2, so the run
  // ends at frame 80.
  ExpectFrames(2, 2, 40);

  // The flag is the clock: an edge trigger is refused before the instrument starts.
  run = Record(
      {"--clock", "Edge-On", "--count", "40", "--trigger", "Edge-Off", "--simulate=counter"});
  EXPECT_EQ(run.code, kExitUsage);
  EXPECT_NE(run.err.find("the flag is the clock"), std::string::npos) << run.err;
  EXPECT_FALSE(written);
}

TEST_F(DeviceCommands, CsvOutputHoldsTheSameSamples) {
  const std::string path = Path("r.csv");
  const ToolRun run =
      RunTool({"record", "--clock", "50kHz", "--count", "3", "-o", path, "--simulate=counter"});
  ASSERT_EQ(run.code, kExitSuccess) << run.err;
  char expected[128];
  // CSV lines end in CR LF and carry five decimals, so the comparison is on text, not on the
  // doubles that the waveform tests compare.
  std::snprintf(expected, sizeof expected, "%.5f\r\n%.5f\r\n%.5f\r\n", FrameVolts(1), FrameVolts(2),
                FrameVolts(3));
  EXPECT_EQ(ReadFile(path), expected);
}

TEST_F(DeviceCommands, LinkFailureAfterStoredSamplesKeepsThemAndStillFails) {
  struct Case {
    const char* simulate;
    const char* message;
    const char* cause;
  };
  // Unplugging has a message and cause of its own; a stalled stream and a short one are reported
  // alike.
  const Case cases[] = {
      {"--simulate=counter,unplug=12000", "その他のエラーが発生しました",
       "the instrument was unplugged"},
      {"--simulate=counter,stall=12000", "通信エラーが発生しました",
       "the stream stopped (no data in time, or bytes were lost)"},
      {"--simulate=counter,short=12000", "通信エラーが発生しました",
       "the stream stopped (no data in time, or bytes were lost)"},
  };
  for (const Case& c : cases) {
    const ToolRun run = Record({"--clock", "50kHz", "--count", "100000", c.simulate});
    EXPECT_EQ(run.code, kExitFailure) << c.simulate;
    // Fatal, since the expected message below takes its count from the header that was read back.
    ASSERT_TRUE(written) << c.simulate;
    EXPECT_EQ(run.err, std::string(c.message) + "\nrecording: " + c.cause + "; " +
                           std::to_string(header.sampleCount) + " of 100000 samples were kept\n")
        << c.simulate;
    // The exact number kept is not fixed; 5001 to 12000 passes. What must agree is the count in
    // the message and the count in the file.
    EXPECT_GT(header.sampleCount, 5000) << c.simulate;
    EXPECT_LE(header.sampleCount, 12000) << c.simulate;
    // At 50 kHz each frame is stored, so the kept samples must run on from frame 1 without a gap
    // right up to the last one.
    ExpectFrames(1, 1, header.sampleCount);
  }
}

TEST_F(DeviceCommands, FailuresBeforeAnySampleWriteNothing) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"--simulate=counter,unplug=10"},
       "その他のエラーが発生しました\nrecording: the instrument was unplugged; no samples were "
       "kept\n"},
      {{"--simulate=counter,open=fail"},
       "デバイスをオープンできません\nopening the instrument: the driver could not open it (driver "
       "status 3); another program may be using it\n"},
      {{"--simulate=counter,eeprom=fail:40"},
       "その他のエラーが発生しました\nreading the calibration: the instrument's EEPROM could not "
       "be read (driver status 11)\n"},
      {{"--serial", "7", "--simulate=counter"},
       "デバイスが見つかりません\nopening the instrument: no KTV-58 with serial number 7 is "
       "attached\n"},
      {{"--simulate=description=Other,counter"},
       "デバイスが見つかりません\nopening the instrument: no KTV-58 is attached\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--clock", "50kHz", "--count", "1000"};
    // The case's options follow the common ones. The simulate option comes last in each case,
    // which is why args.back() can name the case in a failure.
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolRun run = Record(args);
    EXPECT_EQ(run.code, kExitFailure) << c.args.back();
    EXPECT_EQ(run.err, c.message) << c.args.back();
    EXPECT_FALSE(written) << c.args.back();
  }
}

TEST_F(DeviceCommands, BadOptionsAreUsageErrorsNamingTheOption) {
  struct Case {
    std::vector<std::string> args;
    const char* named;
  };
  // The counts 0 and 1000001 lie just outside the accepted range. "+5" and "1,5" would get through
  // a lenient number parser. Only the last case has --simulate, so the others must be refused
  // without needing an instrument.
  const Case cases[] = {
      {{"--clock", "3kHz", "--count", "10"}, "--clock"},
      {{"--clock", "50kHz", "--count", "0"}, "--count"},
      {{"--clock", "50kHz", "--count", "1000001"}, "--count"},
      {{"--clock", "50kHz", "--count", "+5"}, "--count"},
      {{"--clock", "50kHz", "--count", "5", "--trigger", "Level-X"}, "--trigger"},
      {{"--clock", "50kHz", "--count", "5", "--threshold", "1,5"}, "--threshold"},
      {{"--clock", "50kHz", "--count", "5", "--serial", "x"}, "--serial"},
      {{"--count", "5"}, "--clock"},
      {{"--clock", "50kHz", "--count", "5", "--simulate=bogus"}, "--simulate"},
  };
  for (const Case& c : cases) {
    const ToolRun run = Record(c.args);
    EXPECT_EQ(run.code, kExitUsage) << c.named;
    EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("usage: ktv58 record"), std::string::npos) << run.err;
    EXPECT_FALSE(written);
  }
}

// A KTV-58 on the bus that may not be opened is named on stderr with the
// fix; the tool fails only when it could list no instrument at all, and then
// says so as the window's Search does.
TEST_F(DeviceCommands, ListNamesAnInstrumentItCannotOpen) {
  const auto denied = [](const std::string& serial) {
    return "KTV-58 " + serial +
           " (simulated) cannot be opened: no permission for its device node; fix: install "
           "the udev rule (sudo make install), then re-plug the instrument\n";
  };
  const std::string problem = denied("77");
  ToolRun run = RunTool({"list", "--simulate=serial=77,open=denied"});
  EXPECT_EQ(run.code, kExitFailure);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "デバイスをオープンできません\n" + problem);

  // With two, the other one has a line of its own before the message, but a script that
  // asked for the message alone gets one line.
  const std::string twoDenied = "--simulate=serial=76,open=denied;serial=77,open=denied";
  run = RunTool({"list", twoDenied});
  EXPECT_EQ(run.code, kExitFailure);
  // The failure's own two lines are about the first denied instrument, 76. The line for 77 goes
  // ahead of them, so that neither instrument is named twice.
  EXPECT_EQ(run.err, problem + "デバイスをオープンできません\n" + denied("76"));
  run = RunTool({"--plain-errors", "list", twoDenied});
  EXPECT_EQ(run.code, kExitFailure);
  EXPECT_EQ(run.err, "デバイスをオープンできません\n");

  // One instrument that can be listed is enough for success. Serials go to stdout and the problem
  // to stderr, so a script reading stdout sees only numbers.
  run = RunTool({"list", "--simulate=serial=1234;serial=77,open=denied"});
  EXPECT_EQ(run.code, kExitSuccess);
  EXPECT_EQ(run.out, "1234\n");
  EXPECT_EQ(run.err, problem);

  run = RunTool({"list", "--simulate=description=Other,serial=5,open=denied"});
  EXPECT_EQ(run.code, kExitSuccess) << "not a KTV-58: not ours to name";
  EXPECT_EQ(run.err, "");

  // A listing that fails part-way still names what it saw and could not open, after the
  // failure's own two lines; a script still gets one line.
  const std::string failsPartWay = "--simulate=serial=1234;serial=abc;serial=77,open=denied";
  // The unreadable serial stops the listing after 1234 is printed, yet the denied instrument
  // behind it is still reported.
  run = RunTool({"list", failsPartWay});
  EXPECT_EQ(run.code, kExitFailure);
  EXPECT_EQ(run.out, "1234\n");
  EXPECT_EQ(run.err,
            "デバイスが見つかりません\nlisting the instruments: the serial number 'abc' of a "
            "KTV-58 cannot be read as a number\n" +
                problem);
  run = RunTool({"--plain-errors", "list", failsPartWay});
  EXPECT_EQ(run.code, kExitFailure);
  EXPECT_EQ(run.err, "デバイスが見つかりません\n");
}

TEST_F(DeviceCommands, ListPrintsSerialsInDriverOrder) {
  ToolRun run = RunTool({"list",
                         "--simulate=serial=1234;description=Other,serial=99;"
                         "serial=007;serial=5678"});
  EXPECT_EQ(run.code, kExitSuccess);
  // The order is that of the bus, not sorted, and serials are printed as numbers: 007 comes out as
  // 7. The instrument with another description is skipped.
  EXPECT_EQ(run.out, "1234\n7\n5678\n");
  EXPECT_EQ(run.err, "");

  run = RunTool({"list", "--simulate=serial=1234;serial=abc;serial=5678"});
  EXPECT_EQ(run.code, kExitFailure);
  // What was printed before the bad serial stays, but 5678 after it is not listed.
  EXPECT_EQ(run.out, "1234\n");
  EXPECT_EQ(run.err,
            "デバイスが見つかりません\nlisting the instruments: the serial number 'abc' of a "
            "KTV-58 cannot be read as a number\n");

  run = RunTool({"list", "--simulate=description=Other"});
  // Finding no KTV-58 is an empty list, not a failure.
  EXPECT_EQ(run.code, kExitSuccess);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(RunTool({"list", "extra", "--simulate"}).code, kExitUsage);
}

TEST_F(DeviceCommands, CalibrationPrintsTheSixPoints) {
  const ToolRun run = RunTool({"calibration", "--serial", "1001", "--simulate"});
  ASSERT_EQ(run.code, kExitSuccess) << run.err;
  const SimulatedCalibration cal = DefaultSimulatedCalibration();
  std::string expected;
  for (int k = 0; k < 6; ++k) {
    char line[96];
    // Seventeen significant digits identify a double exactly, so the printed volts can be read
    // back without loss.
    std::snprintf(line, sizeof line, "%d %d %.17g\n", k, cal.pointCodes[k], cal.pointVolts[k]);
    expected += line;
  }
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(RunTool({"calibration", "--simulate=eeprom=fail"}).err,
            "その他のエラーが発生しました\nreading the calibration: the instrument's EEPROM could "
            "not be read (driver status 11)\n");
  EXPECT_EQ(RunTool({"--plain-errors", "calibration", "--simulate=eeprom=fail"}).err,
            "その他のエラーが発生しました\n");
}

TEST_F(DeviceCommands, InterruptActsAsStopAndWritesTheSamplesSoFar) {
  const std::string path = Path("stopped.zdw");
  const char* argv[] = {
      KTV58_PROGRAM,        "record", "--clock", "50kHz", "--count", "1000000", "-o", path.c_str(),
      "--simulate=counter", nullptr};
  pid_t pid = 0;
  // A separate process is needed here: RunTool runs the command inside the test program, which
  // would receive the signal itself.
  ASSERT_EQ(posix_spawn(&pid, KTV58_PROGRAM, nullptr, nullptr, const_cast<char**>(argv), environ),
            0);
  // A million samples at 50 kHz last 20 seconds, so a signal after 400 ms is meant to land after
  // the first samples and long before the count is reached.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  ASSERT_EQ(kill(pid, SIGINT), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // The program must leave by a normal exit rather than die by the signal, otherwise WEXITSTATUS
  // has no meaning.
  ASSERT_TRUE(WIFEXITED(status));
  // Stopped before the count asked for: 128 + SIGINT, the file finished all the same.
  EXPECT_EQ(WEXITSTATUS(status), 130);
  std::string message;
  ASSERT_TRUE(ReadWaveformFile(path, header, store, message)) << message;
  EXPECT_GT(header.sampleCount, 0);
  EXPECT_LT(header.sampleCount, 1000000);
  // This test reads the file without Record, so it sets the flag that ExpectFrames requires.
  written = true;
  ExpectFrames(1, 1, header.sampleCount);
}

}  // namespace
}  // namespace ktv
