// CPU cost of a real-time recording from the simulated instrument: the whole ktv58 process
// at 50 kHz, 10 s to a waveform file and 60 s (3,000,000 samples) to WAV and to CSV.
// Reported as CPU seconds per wall second; the goals are at most 0.02 of one core for the
// waveform file and WAV, 0.04 for CSV.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench/ToolProcess.h"

namespace {

void SimulatedRecording(benchmark::State& state, const char* extension, const char* count) {
  const std::string output =
      (std::filesystem::temp_directory_path() / ("ktv-bench-sim-record" + std::string(extension)))
          .string();
  for (auto _ : state) {
    const ktv::bench::ToolRun run = ktv::bench::RunToolProcess(
        {"record", "--clock", "50kHz", "--count", count, "-o", output, "--simulate"});
    if (!run.succeeded) {
      state.SkipWithError("ktv58 record failed");
      return;
    }
    state.SetIterationTime(run.wallSeconds);
    state.counters["cpu_share_of_one_core"] = run.cpuSeconds / run.wallSeconds;
    state.counters["peak_rss_MiB"] = run.peakRssMiB;
  }
  std::filesystem::remove(output);
}

void BM_SimulatedRecording10s(benchmark::State& state) {
  SimulatedRecording(state, ".zdw", "500000");
}
void BM_SimulatedRecording60sToWav(benchmark::State& state) {
  SimulatedRecording(state, ".wav", "3000000");
}
void BM_SimulatedRecording60sToCsv(benchmark::State& state) {
  SimulatedRecording(state, ".csv", "3000000");
}
BENCHMARK(BM_SimulatedRecording10s)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_SimulatedRecording60sToWav)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_SimulatedRecording60sToCsv)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
