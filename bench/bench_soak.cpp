// The soak: a simulated day at 1 kHz (86.4 million samples) recorded to WAV by the whole
// ktv58 process with the counter pattern at pace=max, then every sample checked. Reports
// the wall time, the peak resident set (goal: at most 64 MiB) and the samples that are
// wrong (must be 0). KTV_SOAK_DURATION shortens it (e.g. 10min).
//
// A minute's storage stall at 50 kHz: the whole process records 80 s of the counter pattern
// at the instrument's own pace while one of its syncs, or one of its sample writes, hangs for
// 60 s (a preloaded library holds the call, as a USB stick or a network share that stops
// answering does). Goal: exit 0, every sample there and right, peak RSS at most 64 MiB.
// KTV_STALL_DURATION and KTV_STALL_SECONDS shorten it.
//
// A sigrok session past 4 GiB (zip64): 1.1 billion float samples (a sparse WAV with marks
// at the first sample, at the first that lies past 4 GiB, and at the last) exported by the
// whole process; sigrok-cli must count every sample, and our reader find each mark.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/ToolProcess.h"
#include "files/RecordingFile.h"
#include "files/SampleFileReader.h"
#include "files/WavHeader.h"
#include "tests/device/CounterPattern.h"

namespace {

// Every sample of a recording against the pattern (frame 1 + divider i, as float32): the
// samples and those wrong as counters; false when it cannot be read.
bool CountWrong(benchmark::State& state, const std::string& path, int32_t divider) {
  ktv::SampleFileReader reader;
  ktv::FileError error;
  if (!reader.Open(path, error)) {
    state.SkipWithError("the recording does not open");
    return false;
  }
  const ktv::test::CounterPattern pattern(divider);
  constexpr std::size_t kPiece = 1 << 16;
  const std::unique_ptr<double[]> piece(new double[kPiece]);
  uint64_t index = 0;
  uint64_t wrong = 0;
  for (std::size_t got = 1; got != 0; index += got) {
    if (!reader.Read(piece.get(), kPiece, got, error)) {
      state.SkipWithError("the recording cannot be read");
      return false;
    }
    for (std::size_t i = 0; i < got; ++i) {
      wrong += piece[i] != static_cast<float>(pattern.Volts(index + i));
    }
  }
  state.counters["samples"] = static_cast<double>(index);
  state.counters["samples_wrong"] = static_cast<double>(wrong);
  return true;
}

// The soak's files, in a folder of this run's own (another soak may run beside it), removed
// with whatever a failed benchmark left in it when the run ends.
class RunFolder {
 public:
  RunFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ktv-soak-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("bench_soak: mkdtemp");
      std::exit(1);
    }
    path_ = pattern;
  }
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;
  ~RunFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string Path(const char* name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

const RunFolder& Folder() {
  static const RunFolder folder;
  return folder;
}

std::string Setting(const char* name, const char* otherwise) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : otherwise;
}

void BM_SoakDayAt1kHz(benchmark::State& state) {
  const char* duration = std::getenv("KTV_SOAK_DURATION");
  const std::string length = duration != nullptr ? duration : "24h";
  const std::string output = Folder().Path("soak.wav");
  for (auto _ : state) {
    const ktv::bench::ToolRun run =
        ktv::bench::RunToolProcess({"record", "--clock", "1kHz", "--duration", length, "-o", output,
                                    "--simulate=counter,pace=max"});
    if (!run.succeeded) {
      state.SkipWithError("ktv58 record failed");
      return;
    }
    state.SetIterationTime(run.wallSeconds);
    state.counters["record_wall_s"] = run.wallSeconds;
    state.counters["record_cpu_s"] = run.cpuSeconds;
    state.counters["peak_rss_MiB"] = run.peakRssMiB;

    if (!CountWrong(state, output, 50)) {
      return;
    }
  }
  std::filesystem::remove(output);
}
BENCHMARK(BM_SoakDayAt1kHz)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

#ifdef KTV_STALLED_DISK
void BM_StallOfAMinuteAt50kHz(benchmark::State& state, const char* call, const char* after,
                              const char* minBytes) {
  const std::string output = Folder().Path("stall.wav");
  if (std::getenv("KTV_STALL_SECONDS") == nullptr) {
    ::setenv("KTV_STALL_SECONDS", "60", 1);
  }
  ::setenv("LD_PRELOAD", KTV_STALLED_DISK, 1);
  ::setenv("KTV_STALL_CALL", call, 1);
  ::setenv("KTV_STALL_AFTER", after, 1);
  ::setenv("KTV_STALL_MIN_BYTES", minBytes, 1);
  for (auto _ : state) {
    const ktv::bench::ToolRun run = ktv::bench::RunToolProcess(
        {"record", "--clock", "50kHz", "--duration", Setting("KTV_STALL_DURATION", "80s"),
         "--sync-interval", "1s", "-o", output, "--simulate=counter"});
    for (const char* name :
         {"LD_PRELOAD", "KTV_STALL_CALL", "KTV_STALL_AFTER", "KTV_STALL_MIN_BYTES"}) {
      ::unsetenv(name);
    }
    if (!run.succeeded) {
      state.SkipWithError("ktv58 record failed: the stall lost samples");
      return;
    }
    state.SetIterationTime(run.wallSeconds);
    state.counters["record_wall_s"] = run.wallSeconds;
    state.counters["peak_rss_MiB"] = run.peakRssMiB;
    if (!CountWrong(state, output, 1)) {
      return;
    }
  }
  std::filesystem::remove(output);
}
// The fourth sync (the first three are the file's and the first checkpoints'), and the
// second write of samples (at least 64 KiB; a header is far smaller).
BENCHMARK_CAPTURE(BM_StallOfAMinuteAt50kHz, sync, "fdatasync", "3", "0")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_StallOfAMinuteAt50kHz, write, "pwrite", "1", "65536")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
#endif

// Float volts at `index` of a sparse WAV whose samples start at `dataOffset`.
bool PutSample(int fd, uint64_t dataOffset, uint64_t index, float volts) {
  return ::pwrite(fd, &volts, sizeof volts, static_cast<off_t>(dataOffset + index * 4)) == 4;
}

void BM_Zip64SessionReadBySigrokCli(benchmark::State& state) {
  constexpr uint64_t kSamples = 1'100'000'000;
  // The first sample whose bytes lie past 4 GiB of the archive's samples.
  constexpr uint64_t kPast4GiB = uint64_t{1} << 30;
  const std::string input = Folder().Path("zip64.wav");
  const std::string session = Folder().Path("zip64.sr");
  ktv::RecordingInfo info;
  info.clockDivider = 1;
  const std::vector<uint8_t> header =
      ktv::EncodeWavHeader({50000, 32, ktv::MakeInfoList(info, "bench")}, kSamples);
  const int fd = ::open(input.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const struct {
    uint64_t index;
    float volts;
  } marks[] = {{0, 0.5f}, {kPast4GiB, -0.25f}, {kSamples - 1, 0.75f}};
  bool made = fd >= 0 &&
              ::write(fd, header.data(), header.size()) == static_cast<ssize_t>(header.size()) &&
              ::ftruncate(fd, static_cast<off_t>(header.size() + kSamples * 4)) == 0;
  for (const auto& mark : marks) {
    made = made && PutSample(fd, header.size(), mark.index, mark.volts);
  }
  if (fd >= 0) {
    ::close(fd);
  }
  if (!made) {
    state.SkipWithError("the sparse input cannot be made");
    return;
  }
  for (auto _ : state) {
    const ktv::bench::ToolRun run = ktv::bench::RunToolProcess({"export", input, "-o", session});
    if (!run.succeeded) {
      state.SkipWithError("ktv58 export failed");
      break;
    }
    state.SetIterationTime(run.wallSeconds);
    state.counters["export_wall_s"] = run.wallSeconds;
    state.counters["session_GiB"] =
        static_cast<double>(std::filesystem::file_size(session)) / (1 << 30);
    // sigrok-cli counts the samples of every piece.
    const std::string command = "sigrok-cli -i '" + session + "' --show 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string shown;
    for (char buffer[4096]; pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe);) {
      shown += buffer;
    }
    const bool ran = pipe != nullptr && ::pclose(pipe) == 0;
    const bool counted =
        shown.find("Analog sample count: " + std::to_string(kSamples)) != std::string::npos;
    state.counters["sigrok_cli_counts_all"] = ran && counted ? 1 : 0;
    // Our reader finds each mark where it was put.
    ktv::FileError error;
    const auto recording = ktv::OpenRecordingFile(session, error);
    int found = 0;
    for (const auto& mark : marks) {
      double volts = 0.0;
      found += recording != nullptr && recording->count() == static_cast<int64_t>(kSamples) &&
               recording->Read(static_cast<int64_t>(mark.index), 1, &volts, error) &&
               volts == mark.volts;
    }
    state.counters["marks_found"] = found;
    if (!ran || !counted || found != 3) {
      state.SkipWithError("the session does not read back whole");
    }
  }
  std::filesystem::remove(input);
  std::filesystem::remove(session);
}
BENCHMARK(BM_Zip64SessionReadBySigrokCli)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
