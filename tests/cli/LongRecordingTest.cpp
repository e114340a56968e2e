// ktv58 record past the window's limit, end to end on the simulated counter instrument:
// every sample says which frame it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "CliFixture.h"
#include "ClientChecks.h"
#include "Spawned.h"
#include "files/FileMessages.h"
#include "files/SampleFileReader.h"
#include "tests/device/CounterPattern.h"
#include "tests/files/ShellRun.h"

namespace ktv {
namespace {

using test::AwaitWhileRunning;
using test::Catches;
using test::RunShell;
using test::RunTool;
using test::Spawn;
using test::ToolRun;
using test::WaitExit;

class LongRecording : public test::CliFixture {
 protected:
  // Every sample of a file through our reader.
  std::vector<double> ReadAll(const std::string& path, SampleFileReader& reader) {
    FileError error;
    EXPECT_TRUE(reader.Open(path, error)) << (error.message ? error.message : "");
    std::vector<double> samples(static_cast<std::size_t>(reader.count()));
    std::size_t at = 0;
    for (std::size_t got = 1; got != 0 && at <= samples.size(); at += got) {
      EXPECT_TRUE(reader.Read(samples.data() + at, samples.size() - at, got, error));
    }
    EXPECT_EQ(at, samples.size());
    return samples;
  }
  // The first `count` samples are the pattern's; gives the first that is not, or count.
  static std::size_t FirstWrong(const std::vector<double>& samples, int32_t divider,
                                bool asFloat = false) {
    const test::CounterPattern pattern(divider);
    for (std::size_t i = 0; i < samples.size(); ++i) {
      const double expected = pattern.Volts(i);
      if (samples[i] != (asFloat ? static_cast<float>(expected) : expected)) {
        return i;
      }
    }
    return samples.size();
  }
  // Starts a recording and signals it once its handler is in place.
  int StopWith(int signal, std::vector<std::string> args, const std::string& errPath = "") {
    const pid_t pid = Spawn(std::move(args), errPath);
    EXPECT_TRUE(AwaitWhileRunning(pid, [&] { return Catches(pid, signal); }));
    EXPECT_EQ(kill(pid, signal), 0);
    return WaitExit(pid);
  }
};

// The first 1,000,000 samples of a long recording are those of a 1,000,000-sample one, and
// every later sample goes on with the pattern, across its wrap at 2^22 frames.
TEST_F(LongRecording, PastTheWindowsLimitWithoutAGap) {
  const std::string zdw = Path("short.zdw");
  const std::string wav = Path("long.wav");
  ToolRun run = RunTool({"record", "--clock", "10kHz", "--count", "1000000", "-o", zdw,
                         "--simulate=counter,pace=max"});
  ASSERT_EQ(run.code, kExitSuccess) << run.err;
  run = RunTool({"record", "--clock", "10kHz", "--count", "2500000", "--bits", "64", "-o", wav,
                 "--simulate=counter,pace=max"});
  ASSERT_EQ(run.code, kExitSuccess) << run.err;
  EXPECT_EQ(run.err, "ktv58 record: 2500000 samples kept in " + wav + "\n");
  SampleFileReader shortReader;
  SampleFileReader longReader;
  const std::vector<double> shortSamples = ReadAll(zdw, shortReader);
  const std::vector<double> longSamples = ReadAll(wav, longReader);
  ASSERT_EQ(shortSamples.size(), 1'000'000u);
  ASSERT_EQ(longSamples.size(), 2'500'000u);
  EXPECT_TRUE(std::equal(shortSamples.begin(), shortSamples.end(), longSamples.begin()));
  EXPECT_EQ(FirstWrong(longSamples, 5), longSamples.size());
  EXPECT_EQ(longReader.info().clockDivider, 5);
  EXPECT_EQ(longReader.info().serial, "1001");
}

// The WAV file names the instrument it was recorded with, --serial given or not.
TEST_F(LongRecording, TheWavFileNamesTheInstrumentRecorded) {
  const struct {
    std::vector<std::string> args;
    const char* serial;
  } cases[] = {
      {{"--simulate=counter"}, "1001"},
      {{"--simulate=description=Other,counter;serial=8,counter;serial=9,counter"}, "8"},
      {{"--serial", "9", "--simulate=counter;serial=9,counter"}, "9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.serial);
    const std::string path = Path("s.wav");
    std::vector<std::string> args = {"record", "--clock", "50kHz", "--count", "10", "-o", path};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolRun run = RunTool(args);
    ASSERT_EQ(run.code, kExitSuccess) << run.err;
    SampleFileReader reader;
    EXPECT_EQ(ReadAll(path, reader).size(), 10u);
    EXPECT_EQ(reader.info().serial, c.serial);
  }
}

// The short soak: five simulated minutes at 1 kHz to WAV, every sample checked (the full
// day is bench/bench_soak).
TEST_F(LongRecording, ShortSoak) {
  const std::string path = Path("soak.wav");
  const ToolRun run = RunTool({"record", "--clock", "1kHz", "--duration", "5min", "-o", path,
                               "--simulate=counter,pace=max"});
  ASSERT_EQ(run.code, kExitSuccess) << run.err;
  SampleFileReader reader;
  const std::vector<double> samples = ReadAll(path, reader);
  EXPECT_EQ(samples.size(), 300'000u);
  EXPECT_EQ(FirstWrong(samples, 50, true), samples.size());
}

TEST_F(LongRecording, DurationIsEverySampleTakenWithinIt) {
  const struct {
    const char* clock;
    const char* duration;
    int64_t count;
  } cases[] = {
      {"1kHz", "2s", 2000}, {"1kHz", "2.0005s", 2001},      {"1kHz", ".5s", 500},
      {"2.5Hz", "1s", 3},   {"50kHz", "0.5min", 1'500'000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.duration);
    const std::string path = Path("d.csv");
    const ToolRun run = RunTool({"record", "--clock", c.clock, "--duration", c.duration, "-o", path,
                                 "--simulate=counter,pace=max"});
    ASSERT_EQ(run.code, kExitSuccess) << run.err;
    const std::string text = ReadFile(path);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), c.count);
  }
}

TEST_F(LongRecording, OptionsAreCheckedBeforeTheInstrumentStarts) {
  const struct {
    std::vector<std::string> args;
    const char* named;
  } cases[] = {
      {{"--count", "1000001", "-o", Path("a.zdw")}, "1000000"},
      {{"--duration", "30s", "-o", Path("a.zdw")}, "1000000"},
      {{"--count", "9223372036854775808", "-o", Path("a.wav")}, "--count"},
      {{"--count", "5", "--duration", "1s", "-o", Path("a.wav")}, "not both"},
      {{"--duration", "1.5", "-o", Path("a.wav"), "--duration", "x"}, "--duration"},
      {{"--duration", "0s", "-o", Path("a.wav")}, "--duration"},
      {{"--sync-interval", "0", "-o", Path("a.wav")}, "--sync-interval"},
      {{"--time", "-o", Path("a.wav")}, "--time"},
      {{"--header", "-o", Path("a.zdw")}, "--header"},
      {{"--bits", "8", "-o", Path("a.wav")}, "--bits"},
      {{"--bits", "64", "-o", Path("a.csv")}, "--bits"},
      {{"-o", Path("a.sr")}, "export"},
      {{"-o", ""}, "-o"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"record", "--clock", "50kHz"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("--simulate=counter,open=fail");
    const ToolRun run = RunTool(args);
    EXPECT_EQ(run.code, kExitUsage) << c.named << ": " << run.err;
    EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
  }
  // WAV needs a whole sample rate: not an edge clock, not 2.5 Hz.
  for (const char* clock : {"Edge-On", "2.5Hz"}) {
    const ToolRun run = RunTool(
        {"record", "--clock", clock, "--count", "5", "-o", Path("a.wav"), "--simulate=counter"});
    EXPECT_EQ(run.code, kExitUsage) << clock;
    EXPECT_NE(run.err.find("WAV file needs"), std::string::npos) << run.err;
  }
  EXPECT_TRUE(std::filesystem::is_empty(Path("")));
  // The flag is an edge clock's clock, so no edge trigger can watch it; a file of that name
  // is left as it was.
  const std::string keep = Path("keep.csv");
  test::WriteBytes(keep, "1.00000\r\n");
  for (const char* clock : {"Edge-On", "Edge-Off"}) {
    for (const char* trigger : {"Edge-On", "Edge-Off"}) {
      SCOPED_TRACE(std::string(clock) + " " + trigger);
      const ToolRun run = RunTool({"record", "--clock", clock, "--trigger", trigger, "--count",
                                   "10", "-o", keep, "--simulate=counter"});
      EXPECT_EQ(run.code, kExitUsage) << run.err;
      EXPECT_NE(run.err.find("the flag is the clock"), std::string::npos) << run.err;
      EXPECT_EQ(ReadFile(keep), "1.00000\r\n");
    }
  }
  EXPECT_EQ(Names(), std::vector<std::string>{"keep.csv"});
}

// Stopped while waiting for a trigger that never comes (the counter stays below 5.6 V): a
// stream format gets a valid file with no sample and success; a waveform file cannot hold 0
// samples.
TEST_F(LongRecording, StoppedBeforeTheFirstSample) {
  const struct {
    const char* name;
    int signal;
    int code;
  } cases[] = {{"none.wav", SIGTERM, 0}, {"none.csv", SIGTERM, 0}, {"none.zdw", SIGTERM, 1},
               {"none.csv", SIGINT, 0},  {"none.zdw", SIGINT, 1},  {"none.wav", SIGHUP, 0},
               {"none.zdw", SIGHUP, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + strsignal(c.signal));
    const std::string path = Path(c.name);
    const std::string err = Path("err.txt");
    EXPECT_EQ(StopWith(c.signal,
                       {"record", "--clock", "50kHz", "--trigger", "Level-H", "--threshold", "10",
                        "-o", path, "--simulate=counter"},
                       err),
              c.code);
    if (c.code == 1) {
      EXPECT_FALSE(std::filesystem::exists(path));
      EXPECT_NE(ReadFile(err).find("0 samples"), std::string::npos) << ReadFile(err);
      continue;
    }
    EXPECT_EQ(ReadFile(err), "ktv58 record: stopped by SIG" + std::string(sigabbrev_np(c.signal)) +
                                 ": 0 samples kept in " + path + "\n");
    ASSERT_TRUE(std::filesystem::exists(path));
    SampleFileReader reader;
    if (std::string(c.name).ends_with(".wav")) {
      EXPECT_TRUE(ReadAll(path, reader).empty());
    } else {
      EXPECT_EQ(ReadFile(path), "");
    }
    std::filesystem::remove(path);
  }
}

// An edge clock has no period: --duration is the instrument's time from the trigger frame,
// the same at pace=max as at the real pace. The counter's flag rises every second frame
// from the trigger frame (1): frames 3, 5, ... 14999 come within 300 ms.
TEST_F(LongRecording, EdgeClockDurationIsTheInstrumentsTime) {
  for (const char* pace : {"max", "real"}) {
    SCOPED_TRACE(pace);
    const std::string path = Path("edge.csv");
    const ToolRun run =
        RunTool({"record", "--clock", "Edge-On", "--duration", "300ms", "--time", "--header", "-o",
                 path, std::string("--simulate=counter,pace=") + pace});
    ASSERT_EQ(run.code, kExitSuccess) << run.err;
    const std::string text = ReadFile(path);
    ASSERT_EQ(text.substr(0, 16), "sample,volts\r\n0,");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1 + 7499);
  }
}

// On a terminal stderr carries the progress line; elsewhere nothing but messages and the
// last line.
TEST_F(LongRecording, ProgressOnlyOnATerminal) {
  const std::string record = std::string(KTV58_PROGRAM) +
                             " record --clock 50kHz --count 30000 -o '" + Path("p.wav") +
                             "' --simulate=counter";
  const test::ShellRun onTerminal = RunShell("script -qec \"" + record + "\" /dev/null", folder());
  ASSERT_EQ(onTerminal.code, 0) << onTerminal.err;
  EXPECT_NE(onTerminal.out.find(" samples  "), std::string::npos) << onTerminal.out;
  EXPECT_NE(onTerminal.out.find(" left"), std::string::npos) << onTerminal.out;
  EXPECT_NE(onTerminal.out.find("30000 samples"), std::string::npos) << onTerminal.out;
  const test::ShellRun piped = RunShell(record, folder());
  EXPECT_EQ(piped.code, 0);
  EXPECT_EQ(piped.err, "ktv58 record: 30000 samples kept in " + Path("p.wav") + "\n");
  // A waveform file's length is known without --count: the window's 1,000,000 samples.
  const test::ShellRun waveform =
      RunShell("script -qec \"" + std::string(KTV58_PROGRAM) + " record --clock 50kHz -o '" +
                   Path("p.zdw") + "' --simulate=counter,pace=max\" /dev/null",
               folder());
  ASSERT_EQ(waveform.code, 0) << waveform.err;
  EXPECT_NE(waveform.out.find("1000000 samples"), std::string::npos) << waveform.out;
  EXPECT_NE(waveform.out.find(" left"), std::string::npos) << waveform.out;
}

// A full disk mid-recording (the file-size limit of the process): the file keeps every
// sample that reached it, counted in its header, the tool fails with the write error, and
// the real clients read the file as ours does.
TEST_F(LongRecording, AFullDiskEndsTheRecordingWithAValidFile) {
  const std::string path = Path("full.wav");
  const test::ShellRun run =
      RunShell("ulimit -f 4000; " + std::string(KTV58_PROGRAM) +
                   " record --clock 50kHz --count 5000000 --sync-interval 50ms -o '" + path +
                   "' --simulate=counter,pace=max",
               folder());
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err,
            std::string(kFileWriteError) + "\ncannot write '" + path + "': file too large\n");
  SampleFileReader reader;
  const std::vector<double> samples = ReadAll(path, reader);
  // ulimit counts blocks of 512 or 1024 bytes, depending on the shell.
  EXPECT_GT(samples.size(), 400'000u);
  EXPECT_LE(std::filesystem::file_size(path), 4000u * 1024u);
  EXPECT_EQ(FirstWrong(samples, 1, true), samples.size());
  if (test::HaveSox(folder())) {
    test::ExpectSoxReads(path, 50000, samples, folder());
  }
  if (test::HaveNumpy(folder())) {
    test::ExpectNumpyReads(path, 50000, "float32", samples, folder());
  }
}

// Killed outright once the file holds samples: it opens in every reader and holds the
// pattern up to at least what it held then; no temporary file is left.
TEST_F(LongRecording, AKilledRecordingLeavesAFileThatOpens) {
  for (const char* name : {"killed.wav", "killed.zdw"}) {
    SCOPED_TRACE(name);
    const std::string path = Path(name);
    const pid_t pid = Spawn({"record", "--clock", "50kHz", "--sync-interval", "100ms", "-o", path,
                             "--simulate=counter"});
    int64_t synced = 0;
    const bool holdsSamples = AwaitWhileRunning(pid, [&] {
      SampleFileReader reader;
      FileError error;
      synced = reader.Open(path, error) ? reader.count() : 0;
      return synced > 0;
    });
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    EXPECT_EQ(WaitExit(pid), -SIGKILL);
    ASSERT_TRUE(holdsSamples);
    SampleFileReader reader;
    const std::vector<double> samples = ReadAll(path, reader);
    EXPECT_GE(samples.size(), static_cast<std::size_t>(synced));
    EXPECT_EQ(FirstWrong(samples, 1, std::string(name).ends_with(".wav")), samples.size());
    for (const std::string& other : Names()) {
      EXPECT_EQ(other.find(".ktv58-"), std::string::npos) << "a temporary file is left";
    }
  }
  const std::string wav = Path("killed.wav");
  SampleFileReader reader;
  const std::vector<double> samples = ReadAll(wav, reader);
  if (test::HaveSox(folder())) {
    test::ExpectSoxReads(wav, 50000, samples, folder());
  }
  if (test::HaveNumpy(folder())) {
    test::ExpectNumpyReads(wav, 50000, "float32", samples, folder());
  }
  if (test::HaveSigrokCli(folder())) {
    const std::string session = Path("killed.sr");
    const ToolRun exported = RunTool({"export", wav, "-o", session});
    ASSERT_EQ(exported.code, kExitSuccess) << exported.err;
    test::ExpectSigrokShows(session, 50000, samples.size(), folder());
  }
}

}  // namespace
}  // namespace ktv
