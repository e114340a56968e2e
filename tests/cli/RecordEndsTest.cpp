// How a recording ends, as a script sees it: the exit status after each signal with and
// without a length asked for, the trigger time-out, the word at the waveform file's limit,
// and on a terminal the waiting line and the last line that says what was kept where.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <regex>

#include "files/FileMessages.h"
#include "files/SampleFileReader.h"
#include "tests/cli/CliFixture.h"
#include "tests/cli/Spawned.h"
#include "tests/cli/ToolRunner.h"
#include "tests/device/CounterPattern.h"

namespace ktv {
namespace {

using test::Quoted;
using test::RunKtv;
using test::ShellRun;

class RecordEnds : public test::CliFixture {
 protected:
  // Every sample of a file through our reader; fails the test if it does not open.
  static std::vector<double> Samples(const std::string& path) {
    SampleFileReader reader;
    FileError error;
    EXPECT_TRUE(reader.Open(path, error)) << path << ": " << (error.detail ? error.detail : "");
    std::vector<double> samples(static_cast<std::size_t>(std::max<int64_t>(reader.count(), 0)));
    std::size_t at = 0;
    for (std::size_t got = 1; got != 0 && at < samples.size(); at += got) {
      EXPECT_TRUE(reader.Read(samples.data() + at, samples.size() - at, got, error));
    }
    return samples;
  }
  // Samples of any of our formats: a CSV file's lines.
  static std::size_t SampleCount(const std::string& path) {
    if (path.ends_with(".csv")) {
      const std::string text = ReadFile(path);
      return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    }
    return Samples(path).size();
  }
};

// Stopped by a signal before the count or duration asked for, the file is finished and the
// status is 128 + the signal, so a script stops; an open-ended recording is done as asked.
// Either way the last line on stderr, a terminal or not, says what was kept where.
TEST_F(RecordEnds, ASignalBeforeTheAskedLengthIsItsExitStatus) {
  const struct {
    const char* name;
    std::vector<std::string> length;
    int signal;
    int code;
    const char* of;  // the samples asked for, as the last line names them
  } cases[] = {
      {"asked.wav", {"--count", "1000000000"}, SIGINT, 130, " of 1000000000"},
      {"asked.csv", {"--duration", "1h"}, SIGTERM, 143, " of 180000000"},
      {"asked.zdw", {"--count", "1000000"}, SIGINT, 130, " of 1000000"},
      {"edge.csv", {"--duration", "2h"}, SIGTERM, 143, ""},
      {"hup.wav", {"--duration", "30m"}, SIGHUP, 129, " of 90000000"},
      {"open.wav", {}, SIGINT, 0, ""},
      {"open.csv", {}, SIGTERM, 0, ""},
      {"open.zdw", {}, SIGTERM, 0, ""},
      {"hup.csv", {}, SIGHUP, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + strsignal(c.signal));
    const std::string path = Path(c.name);
    std::vector<std::string> args = {"record", "--clock",         "50kHz", "-o",
                                     path,     "--sync-interval", "20ms",  "--simulate=counter"};
    if (std::string(c.name).starts_with("edge")) {
      args[2] = "Edge-On";
    }
    args.insert(args.end(), c.length.begin(), c.length.end());
    const pid_t pid = test::Spawn(args, Path("err.txt"));
    // Signalled once the file holds samples, so it must keep them.
    const bool recording = test::AwaitWhileRunning(pid, [&] {
      return test::Catches(pid, c.signal) && std::filesystem::exists(path) && SampleCount(path) > 0;
    });
    ASSERT_EQ(kill(pid, recording ? c.signal : SIGKILL), 0);
    EXPECT_EQ(test::WaitExit(pid), c.code);
    ASSERT_TRUE(recording);
    const std::size_t kept = SampleCount(path);
    EXPECT_GT(kept, 0u);
    EXPECT_EQ(ReadFile(Path("err.txt")),
              "ktv58 record: stopped by SIG" + std::string(sigabbrev_np(c.signal)) + ": " +
                  std::to_string(kept) + c.of + " samples kept in " + path + "\n");
    if (!std::string(c.name).starts_with("edge") && !std::string(c.name).ends_with(".csv")) {
      const std::vector<double> samples = Samples(path);
      const test::CounterPattern pattern(1);
      for (std::size_t i = 0; i < samples.size(); ++i) {
        const double expected = pattern.Volts(i);
        ASSERT_EQ(samples[i],
                  c.name[std::strlen(c.name) - 1] == 'v' ? static_cast<float>(expected) : expected)
            << i;
      }
    }
  }
}

// No trigger within the time-out, or with an edge clock no first edge: one line naming what
// did not come, exit 1, the file as a stopped one leaves it; a trigger and an edge that come
// in time record as asked, and so does a duration that ends before the time-out.
TEST_F(RecordEnds, ATriggerThatNeverComesTimesOut) {
  const struct {
    std::string arguments;
    const char* name;
    std::string line;  // empty: it records
    std::size_t samples;
  } cases[] = {
      {"--clock 50kHz --count 5 --trigger Level-H --threshold 1V --trigger-timeout 100ms "
       "--simulate=signal=dc:0V,pace=max",
       "h.wav", "no trigger within 100ms (Level-H at 1.00000 V)", 0},
      {"--clock 50kHz --count 5 --trigger level-l --threshold=-1000mV --trigger-timeout 2s "
       "--simulate=signal=dc:0V,pace=max",
       "l.csv", "no trigger within 2s (Level-L at -1.00000 V)", 0},
      {"--clock 50kHz --count 5 --trigger Slope-Rising --threshold 0.5 --trigger-timeout 1m "
       "--simulate=signal=dc:1V,pace=max",
       "s.zdw", "no trigger within 1m (Slope-Rising at 0.50000 V)", 0},
      {"--clock 50kHz --count 5 --trigger EDGE-ON --trigger-timeout 1m30s "
       "--simulate=flag=0,pace=max",
       "e.wav", "no trigger within 1m30s (Edge-On)", 0},
      {"--clock 50kHz --count 5 --trigger Level-H --threshold 1V --trigger-timeout 1ms "
       "--simulate=signal=dc:2V,pace=max",
       "t.csv", "", 5},
      // An edge clock waits for its first edge as long, from the trigger (the start without
      // one), and names the clock.
      {"--clock Edge-On --count 5 --trigger-timeout 100ms --simulate=flag=0,pace=max", "f.csv",
       "no edge within 100ms (Edge-On)", 0},
      {"--clock edge-off --count 5 --trigger-timeout .5s --simulate=flag=1,pace=max", "g.zdw",
       "no edge within .5s (Edge-Off)", 0},
      {"--clock Edge-On --count 5 --trigger Level-H --threshold 1V --trigger-timeout 2s "
       "--simulate=signal=dc:2V,flag=0,pace=max",
       "fired.csv", "no edge within 2s (Edge-On)", 0},
      {"--clock Edge-On --count 5 --trigger Level-H --threshold 1V --trigger-timeout 2s "
       "--simulate=signal=dc:0V,pace=max",
       "never.csv", "no trigger within 2s (Level-H at 1.00000 V)", 0},
      // The counter's first rising edge is the second frame after the trigger frame: the
      // time-out counts the instrument's frames, 20 us each.
      {"--clock Edge-On --count 5 --trigger-timeout 0.00002s --simulate=counter,pace=max",
       "one.csv", "no edge within 0.00002s (Edge-On)", 0},
      {"--clock Edge-On --count 5 --trigger-timeout 0.00004s --simulate=counter,pace=max",
       "two.csv", "", 5},
      {"--clock Edge-On --duration 10ms --trigger-timeout 1s --simulate=flag=0,pace=max", "d.csv",
       "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const std::string path = Path(c.name);
    const ShellRun run = RunKtv("record -o " + Quoted(path) + " " + c.arguments, folder());
    if (c.line.empty()) {
      EXPECT_EQ(run.code, 0) << run.err;
      EXPECT_EQ(run.err, "ktv58 record: " + std::to_string(c.samples) +
                             (c.samples == 1 ? " sample" : " samples") + " kept in " + path + "\n");
      EXPECT_EQ(SampleCount(path), c.samples);
      continue;
    }
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "ktv58 record: " + c.line + "\n");
    if (path.ends_with(".zdw")) {
      EXPECT_FALSE(std::filesystem::exists(path));
    } else {
      EXPECT_TRUE(std::filesystem::exists(path));
      EXPECT_EQ(SampleCount(path), 0u);
    }
  }
}

// A waveform file that stops at what it can hold says so; one asked for that many does not.
TEST_F(RecordEnds, TheWaveformFilesLimitIsSaid) {
  const ShellRun open =
      RunKtv("record --clock 50kHz -o " + Quoted(Path("a.zdw")) + " --simulate=pace=max", folder());
  EXPECT_EQ(open.code, 0);
  EXPECT_EQ(open.err,
            "ktv58 record: stopped at 1000000 samples, all a zdw file holds; record to wav or csv "
            "for more\nktv58 record: 1000000 samples kept in " +
                Path("a.zdw") + "\n");
  const ShellRun asked = RunKtv(
      "record --clock 50kHz --count 1000000 -o " + Quoted(Path("b.zdw")) + " --simulate=pace=max",
      folder());
  EXPECT_EQ(asked.code, 0);
  EXPECT_EQ(asked.err, "ktv58 record: 1000000 samples kept in " + Path("b.zdw") + "\n");
  EXPECT_EQ(Samples(Path("a.zdw")).size(), 1'000'000u);
}

// The last line is on stderr, a terminal or not: how many samples were kept in which file,
// once the count or the duration is reached; with --json the result says it instead, and
// stderr stays empty.
TEST_F(RecordEnds, TheLastLineSaysWhatWasKeptWhere) {
  const struct {
    std::string arguments;
    std::string err;
  } cases[] = {
      {"--clock 50kHz --count 1 -o " + Quoted(Path("one.wav")),
       "ktv58 record: 1 sample kept in " + Path("one.wav") + "\n"},
      {"--clock 1kHz --duration 2s -o " + Quoted(Path("d.csv")),
       "ktv58 record: 2000 samples kept in " + Path("d.csv") + "\n"},
      {"--clock Edge-On --duration 1ms -o " + Quoted(Path("e.csv")),
       "ktv58 record: 24 samples kept in " + Path("e.csv") + "\n"},
      {"--clock 10kHz --count 5000 -o -", "ktv58 record: 5000 samples kept in standard output\n"},
      {"--clock 10kHz --count 5000 -o /dev/null", "ktv58 record: 5000 samples kept in /dev/null\n"},
      {"--clock 10kHz --count 5000 --json -o " + Quoted(Path("j.wav")), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ShellRun run = RunKtv("record " + c.arguments + " --simulate=counter,pace=max", folder(),
                                "", "> /dev/null");
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.err, c.err);
  }
}

// On a terminal: while the trigger has not come the line says what for and what the signal
// did, a threshold the signal can never reach is warned of, and the last line says how many
// samples were kept in which file, after a count reached and after Ctrl-C.
TEST_F(RecordEnds, OnATerminalTheLinesSayWhatHappens) {
  const auto onTerminal = [&](const std::string& script) {
    return test::RunShell("script -qec " + Quoted(script) + " /dev/null", folder());
  };
  const std::string program = Quoted(KTV58_PROGRAM);
  const std::string waiting = Path("w.wav");
  const ShellRun wait =
      onTerminal(program + " record --clock 50kHz --count 10 -o " + Quoted(waiting) +
                 " --trigger Level-H --threshold 15V --trigger-timeout 1s "
                 "--simulate=signal=dc:-5.08V");
  EXPECT_EQ(wait.code, 1) << "the tool's status, through script";
  EXPECT_NE(wait.out.find("ktv58 record: warning: --threshold 15.00000 V is outside the "
                          "instrument's calibrated range ("),
            std::string::npos)
      << wait.out;
  EXPECT_NE(wait.out.find("  waiting for Level-H at 15.00000 V; signal so far \u22125.08 \u2026 "
                          "\u22125.08 V"),
            std::string::npos)
      << wait.out;
  EXPECT_NE(wait.out.find("ktv58 record: no trigger within 1s (Level-H at 15.00000 V)"),
            std::string::npos)
      << wait.out;

  const std::string counted = Path("c.wav");
  const ShellRun count = onTerminal(program + " record --clock 50kHz --count 30000 -o " +
                                    Quoted(counted) + " --simulate=counter");
  EXPECT_TRUE(count.out.ends_with("\nktv58 record: 30000 samples kept in " + counted + "\r\n"))
      << count.out;
  // Without a trigger there is nothing to wait for.
  EXPECT_EQ(count.out.find("waiting for"), std::string::npos) << count.out;

  const std::string stopped = Path("s.wav");
  const ShellRun interrupted = onTerminal(
      // With job control, so the recording in the background does not start with SIGINT
      // ignored, as a script's background job does (and keeps it ignored).
      "sh -c " +
      Quoted("set -m; " + program +
             " record --clock 50kHz --count 1000000000 --sync-interval 20ms " + "-o " +
             Quoted(stopped) + " --simulate=counter & pid=$!; " + "while [ $(stat -c %s " +
             Quoted(stopped) + " 2>/dev/null || echo 0) -lt 10000 ]; do sleep 0.01; done; " +
             "kill -INT $pid; wait $pid; echo status=$?"));
  const std::smatch found = [&] {
    std::smatch match;
    std::regex_search(interrupted.out, match,
                      std::regex("ktv58 record: stopped by SIGINT: ([0-9]+) of 1000000000 "
                                 "samples kept in (.*)\r\nstatus=130\r\n$"));
    return match;
  }();
  ASSERT_EQ(found.size(), 3u) << interrupted.out;
  EXPECT_EQ(found[2].str(), stopped);
  EXPECT_EQ(std::stoull(found[1].str()), Samples(stopped).size());
}

}  // namespace
}  // namespace ktv
