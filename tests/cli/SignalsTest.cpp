// The signals a recording meets outside a test: a terminal that closes (SIGHUP) stops it as
// Ctrl-C does, a reader of standard output that goes away (SIGPIPE) ends it at once as a
// failed write, and a signal its starter ignored (nohup, a script's background job) stays
// ignored.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CliFixture.h"
#include "Spawned.h"
#include "files/FileMessages.h"
#include "files/SampleFileReader.h"
#include "tests/device/CounterPattern.h"
#include "tests/files/ShellRun.h"

namespace ktv {
namespace {

using test::AwaitWhileRunning;
using test::Catches;
using test::Spawn;
using test::WaitExit;

class Signals : public test::CliFixture {
 protected:
  // The samples the file's header counts, as our reader opens it; 0 if it does not open.
  static int64_t Counted(const std::string& path) {
    SampleFileReader reader;
    FileError error;
    return reader.Open(path, error) ? reader.count() : 0;
  }
};

// Whether the signal is ignored by the process (the SigIgn mask of /proc).
bool Ignores(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("SigIgn:")) {
      return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1) & 1) != 0;
    }
  }
  return false;
}

// Each stop signal finishes a recording that holds samples: it exits as a stop without a
// length does, says what it kept, and the file holds at least what it had then, every sample
// the pattern's.
TEST_F(Signals, HangUpStopsARecordingAsCtrlCDoes) {
  for (const int signal : {SIGHUP, SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal));
    const std::string path = Path("stopped.wav");
    const std::string err = Path("err.txt");
    // The previous case's file, still there until this recording replaces it, would be taken
    // for this one's samples and the signal sent before it held any.
    std::filesystem::remove(path);
    const pid_t pid = Spawn({"record", "--clock", "50kHz", "--sync-interval", "100ms", "-o", path,
                             "--bits", "64", "--simulate=counter"},
                            err);
    int64_t counted = 0;
    const bool recording = AwaitWhileRunning(pid, [&] {
      counted = Counted(path);
      return counted > 0 && Catches(pid, signal);
    });
    ASSERT_EQ(kill(pid, recording ? signal : SIGKILL), 0);
    EXPECT_EQ(WaitExit(pid), 0) << ReadFile(err);
    ASSERT_TRUE(recording);
    SampleFileReader reader;
    FileError error;
    ASSERT_TRUE(reader.Open(path, error));
    ASSERT_GE(reader.count(), counted);
    EXPECT_EQ(ReadFile(err), "ktv58 record: stopped by SIG" + std::string(sigabbrev_np(signal)) +
                                 ": " + std::to_string(reader.count()) + " samples kept in " +
                                 path + "\n");
    std::vector<double> samples(static_cast<std::size_t>(reader.count()));
    std::size_t got = 0;
    ASSERT_TRUE(reader.Read(samples.data(), samples.size(), got, error));
    ASSERT_EQ(got, samples.size());
    const test::CounterPattern pattern(1);
    for (std::size_t i = 0; i < samples.size(); ++i) {
      ASSERT_EQ(samples[i], pattern.Volts(i)) << i;
    }
  }
}

// A reader of standard output that goes away: the next write fails (EPIPE), which ends the
// recording at once as a write error, and an export the same way, instead of the program
// dying of SIGPIPE with its instrument streaming.
TEST_F(Signals, ABrokenStandardOutputIsAWriteError) {
  const std::string input = RecordCounter("in.wav", "300000");
  const std::string program = std::string("'") + KTV58_PROGRAM + "'";
  const std::string status = Path("status");
  for (const std::string& command : {program + " record --clock 50kHz -o - --simulate=counter",
                                     program + " export '" + input + "' -o -"}) {
    SCOPED_TRACE(command);
    // The exit status and the messages of the tool, not of head.
    const std::string err = Path("err.txt");
    test::RunShell("{ " + command + " 2>'" + err + "'; echo $? > '" + status +
                       "'; } | head -c 100 > /dev/null",
                   folder());
    EXPECT_EQ(ReadFile(status), "1\n");
    EXPECT_EQ(ReadFile(err),
              std::string(kFileWriteError) + "\ncannot write 'standard output': broken pipe\n");
  }
}

// A signal ignored when the tool starts is not taken back: a recording started by nohup
// goes on when its terminal closes, one in a script's background job when Ctrl-C reaches
// the script. The others still stop it.
TEST_F(Signals, ASignalIgnoredAtStartStaysIgnored) {
  const int stopSignals[] = {SIGINT, SIGTERM, SIGHUP};
  for (const int ignored : stopSignals) {
    SCOPED_TRACE(strsignal(ignored));
    const std::string path = Path("nohup.csv");
    struct sigaction ignore = {};
    struct sigaction before = {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(ignored, &ignore, &before), 0);
    const pid_t pid =
        Spawn({"record", "--clock", "1kHz", "-o", path, "--simulate=counter"}, "", {ignored});
    sigaction(ignored, &before, nullptr);
    const int other = ignored == SIGTERM ? SIGINT : SIGTERM;
    const bool handled = AwaitWhileRunning(pid, [&] { return Catches(pid, other); });
    EXPECT_TRUE(handled);
    EXPECT_TRUE(Ignores(pid, ignored)) << "ignored no more";
    EXPECT_FALSE(Catches(pid, ignored)) << "taken back";
    for (const int stop : stopSignals) {
      if (stop != ignored) {
        EXPECT_TRUE(Catches(pid, stop)) << strsignal(stop) << " no longer stops it";
      }
    }
    ASSERT_EQ(kill(pid, handled ? other : SIGKILL), 0);
    EXPECT_EQ(WaitExit(pid), 0);
  }
}

}  // namespace
}  // namespace ktv
