// CPU cost of a real-time recording from the simulated instrument: the whole
// ktv58 process for 10 s at 50 kHz (500,000 samples). Reported as CPU
// seconds per wall second; the goal is at most 0.02 of one core.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace {

// The tool of the same build: bin/ktv58 beside this program's bench/ folder.
std::string ToolPath() {
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string("ktv58") : (self.parent_path().parent_path() / "bin/ktv58").string();
}

void BM_SimulatedRecording10s(benchmark::State& state) {
  const std::string output =
      (std::filesystem::temp_directory_path() / "ktv-bench-sim-record.zdw").string();
  double cpuShare = 0.0;
  for (auto _ : state) {
    const std::string tool = ToolPath();
    const char* argv[] = {tool.c_str(), "record", "--clock",      "50kHz",      "--count",
                          "500000",     "-o",     output.c_str(), "--simulate", nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
      state.SkipWithError("cannot start ktv58");
      return;
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("ktv58 record failed");
      return;
    }
    const double cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 +
                       usage.ru_stime.tv_sec + usage.ru_stime.tv_usec * 1e-6;
    cpuShare = cpu / wall;
    state.SetIterationTime(wall);
  }
  state.counters["cpu_share_of_one_core"] = cpuShare;
  std::filesystem::remove(output);
}
BENCHMARK(BM_SimulatedRecording10s)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
