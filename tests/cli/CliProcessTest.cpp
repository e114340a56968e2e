#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "CliFixture.h"
#include "Spawned.h"
#include "files/FileMessages.h"
#include "files/RecordingInfo.h"
#include "files/WavHeader.h"

namespace ktv {
namespace {

class CliProcess : public test::CliFixture {
 protected:
  // Runs the built program through the shell with stdout and stderr in files.
  int RunProgram(const std::string& arguments, const std::string& environment = "") {
    const std::string command = environment + " '" KTV58_PROGRAM "' " + arguments + " >'" +
                                Path("stdout") + "' 2>'" + Path("stderr") + "'";
    const int status = std::system(command.c_str());
    out_ = ReadFile(Path("stdout"));
    err_ = ReadFile(Path("stderr"));
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string out_;
  std::string err_;
};

// For its life, the files of a process spawned meanwhile stay below `bytes` (RLIMIT_FSIZE,
// inherited), so that one which is never stopped fails in seconds with a write error
// instead of filling the disk every other test writes to.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &before_);
    rlimit limit = before_;
    limit.rlim_cur = std::min(bytes, before_.rlim_max);
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &before_); }

 private:
  rlimit before_{};
};

TEST_F(CliProcess, VersionAndUsageExitCodes) {
  EXPECT_EQ(RunProgram("--version"), 0);
  EXPECT_EQ(out_, "ktv58 2.0\n");
  EXPECT_EQ(RunProgram(""), 2);
  EXPECT_EQ(out_, "");
  EXPECT_NE(err_.find("usage: ktv58"), std::string::npos);
}

TEST_F(CliProcess, ExportToStandardOutput) {
  const std::string path = MakeWaveform("e.zdw", Settings(1, 2, 0, 0.0), {0.125, -3.0});
  EXPECT_EQ(RunProgram("export '" + path + "' -o -"), 0);
  EXPECT_EQ(out_, "0.12500\r\n-3.00000\r\n");
  EXPECT_EQ(err_, "");
  EXPECT_EQ(RunProgram("export '" + path + "' -o - --time --header"), 0);
  EXPECT_EQ(out_, "time_s,volts\r\n0,0.12500\r\n0.00002,-3.00000\r\n");
}

// The program's own message, then its cause in English whatever the locale;
// scripts may ask for the message alone.
TEST_F(CliProcess, FailureIsTheMessageThenItsCauseOnStandardError) {
  const std::string missing = Path("missing.zdw");
  const std::string twoLines =
      std::string(kFileOpenError) + "\ncannot open '" + missing + "': no such file or directory\n";
  EXPECT_EQ(RunProgram("info '" + missing + "'"), 1);
  EXPECT_EQ(err_, twoLines);
  EXPECT_EQ(out_, "");
  EXPECT_EQ(RunProgram("info '" + missing + "'", "LC_ALL=de_DE.UTF-8 LANGUAGE=de"), 1);
  EXPECT_EQ(err_, twoLines);
  const std::string oneLine = std::string(kFileOpenError) + "\n";
  EXPECT_EQ(RunProgram("--plain-errors info '" + missing + "'"), 1);
  EXPECT_EQ(err_, oneLine);
  EXPECT_EQ(RunProgram("info '" + missing + "'", "KTV58_PLAIN_ERRORS=1"), 1);
  EXPECT_EQ(err_, oneLine);
  EXPECT_EQ(RunProgram("info '" + missing + "'", "KTV58_PLAIN_ERRORS=0"), 1);
  EXPECT_EQ(err_, twoLines);
}

// "-o -" records CSV to standard output, as export writes it, synced where it is a file and
// passed on at each checkpoint where it is a pipe; no file named "-" appears.
TEST_F(CliProcess, RecordToStandardOutput) {
  const std::string record =
      "record --clock 10kHz --count 200000 --sync-interval 1ms "
      "--simulate=counter,pace=max --time -o ";
  const std::string inFolder = "cd '" + Path("") + "' &&";
  ASSERT_EQ(RunProgram(record + "r.csv", inFolder), 0) << err_;
  const std::string expected = ReadFile(Path("r.csv"));
  EXPECT_EQ(RunProgram(record + "-", inFolder), 0);
  EXPECT_EQ(err_, "ktv58 record: 200000 samples kept in standard output\n");
  EXPECT_TRUE(out_ == expected) << out_.size() << " bytes, not " << expected.size();
  EXPECT_EQ(RunProgram(record + "- | cat", inFolder), 0);
  EXPECT_EQ(err_, "");
  EXPECT_TRUE(out_ == expected) << out_.size() << " bytes, not " << expected.size();
  EXPECT_FALSE(std::filesystem::exists(Path("-")));
}

// A file-size limit fails a write as a full disk does: the command says so and removes its
// temporary file, and the target stays as it was, instead of the limit's signal ending it.
TEST_F(CliProcess, AFileSizeLimitIsAWriteError) {
  const std::string input = RecordCounter("in.zdw", "5000");
  for (const char* name : {"big.csv", "big.wav", "big.sr", "big.zdw"}) {
    SCOPED_TRACE(name);
    const std::string output = Path(name);
    test::WriteBytes(output, "before");
    EXPECT_EQ(RunProgram("export '" + input + "' -o '" + output + "'", "ulimit -f 8;"), 1);
    EXPECT_EQ(err_,
              std::string(kFileWriteError) + "\ncannot write '" + output + "': file too large\n");
    EXPECT_EQ(ReadFile(output), "before");
    for (const std::string& other : Names()) {
      EXPECT_FALSE(other.starts_with(".ktv58-")) << other << " is left";
    }
  }
}

// Ctrl-C, SIGTERM or SIGHUP during an export: the new file goes, the target stays as it was,
// and the program ends by the signal; kill -9 leaves nothing either, since the new file has
// no name until it is whole. The input is too long ever to finish (64 GiB of float samples,
// a sparse file), so the signal always finds the export under way.
TEST_F(CliProcess, AnInterruptedExportLeavesTheTargetAsItWas) {
  const std::string input = Path("endless.wav");
  RecordingInfo info;
  info.clockDivider = 1;
  const uint64_t samples = uint64_t{1} << 34;
  const std::vector<uint8_t> header =
      EncodeWavHeader({50000, 32, MakeInfoList(info, "test")}, samples);
  test::WriteBytes(input, std::string(header.begin(), header.end()));
  std::filesystem::resize_file(input, header.size() + samples * 4);
  const struct {
    const char* name;
    int signal;
  } cases[] = {{"out.csv", SIGINT},
               {"out.wav", SIGTERM},
               {"out.sr", SIGINT},
               {"out.csv", SIGHUP},
               {"out.wav", SIGKILL}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string output = Path(c.name);
    test::WriteBytes(output, "before");
    // The export writes about half a gigabyte a second until the signal comes.
    const pid_t pid = [&] {
      const FileSizeLimit limit(rlim_t{4} << 30);
      return test::Spawn({"export", input, "-o", output});
    }();
    const std::string here = std::filesystem::path(output).parent_path().string();
    const auto underWay = [&] {
      return (c.signal == SIGKILL || test::Catches(pid, c.signal)) &&
             test::WritesNewFileIn(pid, here);
    };
    // Never left running: the export would not end by itself.
    const bool ready = test::AwaitWhileRunning(pid, underWay);
    ASSERT_EQ(kill(pid, ready ? c.signal : SIGKILL), 0);
    EXPECT_EQ(test::WaitExit(pid), -c.signal);
    ASSERT_TRUE(ready);
    EXPECT_EQ(ReadFile(output), "before");
    EXPECT_EQ(Names(), (std::vector<std::string>{"endless.wav", c.name}));
    std::filesystem::remove(output);
  }
}

// An export that waits on a stream, for input that does not come or for a reader that does
// not read: a stop signal ends it there, by the signal, the target as it was and nothing
// left beside it, though the stream's other end stays open.
TEST_F(CliProcess, AnExportWaitingOnAStreamEndsAtAStopSignal) {
  const std::string input = RecordCounter("in.wav", "300000");
  RecordingInfo info;
  info.clockDivider = 1;
  const std::vector<uint8_t> wav = EncodeWavHeader({50000, 32, MakeInfoList(info, "test")}, 300000);
  const std::string header(wav.begin(), wav.end());
  const std::string someSamples(4000, '\0');
  enum class From { kFifo, kStandardInput, kFile };
  const struct {
    const char* name;
    From from;
    std::string given;  // what the stream holds when the signal comes
    bool toStream;      // -o -, into a pipe that nobody reads
    const char* format;
    int signal;
  } cases[] = {
      {"a FIFO before its header is whole", From::kFifo, header.substr(0, 20), false, "wav",
       SIGINT},
      {"a FIFO between samples", From::kFifo, header + someSamples, false, "csv", SIGTERM},
      {"standard input before its header is whole", From::kStandardInput, header.substr(0, 30),
       false, "zdw", SIGHUP},
      {"standard input between samples", From::kStandardInput, header + someSamples, false, "wav",
       SIGINT},
      {"a reader that does not read", From::kFile, "", true, "csv", SIGTERM},
      {"a reader of a session that does not read", From::kFile, "", true, "sr", SIGHUP},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string output = Path(std::string("out.") + c.format);
    test::WriteBytes(output, "before");
    std::string source = input;
    int feed = -1;
    int standardInput = -1;
    if (c.from == From::kFifo) {
      source = Path("in.fifo");
      ASSERT_EQ(::mkfifo(source.c_str(), 0600), 0);
      // Open both ways: the export's open does not wait, and the stream never ends.
      feed = ::open(source.c_str(), O_RDWR | O_CLOEXEC);
    } else if (c.from == From::kStandardInput) {
      source = "-";
      int ends[2];
      ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
      standardInput = ends[0];
      feed = ends[1];
    }
    ASSERT_EQ(c.from == From::kFile, feed < 0);
    if (feed >= 0) {
      ASSERT_EQ(::write(feed, c.given.data(), c.given.size()),
                static_cast<ssize_t>(c.given.size()));
    }
    int reader[2] = {-1, -1};
    ASSERT_EQ(::pipe2(reader, O_CLOEXEC), 0);
    std::vector<std::string> args = {"export", source, "-o", c.toStream ? "-" : output};
    if (c.toStream) {
      args.insert(args.end(), {"--format", c.format});
    }
    const pid_t pid = test::Spawn(args, Path("err.txt"), {}, reader[1], standardInput);
    ::close(reader[1]);
    if (standardInput >= 0) {
      ::close(standardInput);
    }
    const bool begun = c.given.size() > header.size() || c.toStream;
    const bool waiting = test::AwaitWhileRunning(pid, [&] {
      return test::Catches(pid, c.signal) &&
             test::WaitsIn(pid, c.toStream ? SYS_write : SYS_read) &&
             (c.toStream || test::WritesNewFileIn(pid, folder().path()) == begun);
    });
    ASSERT_EQ(kill(pid, waiting ? c.signal : SIGKILL), 0);
    EXPECT_TRUE(test::AwaitEnd(pid)) << "the signal did not end it";
    EXPECT_EQ(test::WaitExit(pid), -c.signal);
    ::close(reader[0]);
    if (feed >= 0) {
      ::close(feed);
    }
    ASSERT_TRUE(waiting) << ReadFile(Path("err.txt"));
    EXPECT_EQ(ReadFile(Path("err.txt")), "");
    EXPECT_EQ(ReadFile(output), "before");
    std::vector<std::string> names = {"err.txt", "in.wav", std::string("out.") + c.format};
    if (c.from == From::kFifo) {
      names.push_back("in.fifo");
      std::sort(names.begin(), names.end());
    }
    EXPECT_EQ(Names(), names);
    std::filesystem::remove(output);
    std::filesystem::remove(Path("in.fifo"));
  }
}

// A session to a stream is made in a temporary file and then copied: killed while a reader
// that stopped reading holds up the copy, it leaves nothing in the temporary folder.
TEST_F(CliProcess, AKilledExportOfASessionToAStreamLeavesNoTemporaryFile) {
  const std::string input = RecordCounter("in.wav", "300000");
  const std::string temporary = Path("tmp");
  std::filesystem::create_directory(temporary);
  int pipe[2];
  ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
  const char* before = std::getenv("TMPDIR");
  const std::string restore = before != nullptr ? before : "";
  ::setenv("TMPDIR", temporary.c_str(), 1);
  const pid_t pid =
      test::Spawn({"export", input, "-o", "-", "--format", "sr"}, Path("err.txt"), {}, pipe[1]);
  if (before != nullptr) {
    ::setenv("TMPDIR", restore.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  ::close(pipe[1]);
  // The pipe full: the export waits in the middle of its copy.
  const int capacity = ::fcntl(pipe[0], F_GETPIPE_SZ);
  const bool copying = test::AwaitWhileRunning(pid, [&] {
    int held = 0;
    return ::ioctl(pipe[0], FIONREAD, &held) == 0 && held >= capacity;
  });
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  EXPECT_EQ(test::WaitExit(pid), -SIGKILL);
  ::close(pipe[0]);
  ASSERT_TRUE(copying) << ReadFile(Path("err.txt"));
  EXPECT_EQ(test::TempFolder::NamesIn(temporary), std::vector<std::string>{});
}

TEST_F(CliProcess, ADecimalCommaLocaleChangesNoNumber) {
  const std::string path = MakeWaveform("f.zdw", Settings(1, 123, 1, 1.5), {0.5});
  EXPECT_EQ(RunProgram("info '" + path + "'", "LC_ALL=de_DE.UTF-8"), 0);
  EXPECT_NE(out_.find("threshold: 1.50000\n"), std::string::npos) << out_;
  EXPECT_NE(out_.find("total_time: 2.46 mS\n"), std::string::npos) << out_;
  EXPECT_EQ(out_.find(','), std::string::npos) << out_;
}

}  // namespace
}  // namespace ktv
