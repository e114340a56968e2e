// The soak: a simulated day at 1 kHz (86.4 million samples) recorded to WAV by the whole
// ktv58 process with the counter pattern at pace=max, then every sample checked. Reports
// the wall time, the peak resident set (goal: at most 64 MiB) and the samples that are
// wrong (must be 0). KTV_SOAK_DURATION shortens it (e.g. 10min).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/ToolProcess.h"
#include "files/SampleFileReader.h"
#include "tests/device/CounterPattern.h"

namespace {

void BM_SoakDayAt1kHz(benchmark::State& state) {
  const char* duration = std::getenv("KTV_SOAK_DURATION");
  const std::string length = duration != nullptr ? duration : "24h";
  const std::string output = (std::filesystem::temp_directory_path() / "ktv-soak.wav").string();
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

    // Every sample against the pattern: frame 1 + 50 i, as float32.
    ktv::SampleFileReader reader;
    ktv::FileError error;
    if (!reader.Open(output, error)) {
      state.SkipWithError("the recording does not open");
      return;
    }
    const ktv::test::CounterPattern pattern(50);
    constexpr std::size_t kPiece = 1 << 16;
    const std::unique_ptr<double[]> piece(new double[kPiece]);
    uint64_t index = 0;
    uint64_t wrong = 0;
    for (std::size_t got = 1; got != 0; index += got) {
      if (!reader.Read(piece.get(), kPiece, got, error)) {
        state.SkipWithError("the recording cannot be read");
        return;
      }
      for (std::size_t i = 0; i < got; ++i) {
        wrong += piece[i] != static_cast<float>(pattern.Volts(index + i));
      }
    }
    state.counters["samples"] = static_cast<double>(index);
    state.counters["samples_wrong"] = static_cast<double>(wrong);
  }
  std::filesystem::remove(output);
}
BENCHMARK(BM_SoakDayAt1kHz)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
