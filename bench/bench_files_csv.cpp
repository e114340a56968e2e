// CSV export of a full recording beside the same lines made with snprintf.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "files/CsvFile.h"
#include "numtext/FixedFormat.h"

namespace {

constexpr uint32_t kCount = 1'000'000;

// Built on the first call and shared by all the benchmarks here. The fixed seed gives them the
// same values on each run of a build, so the text lengths, and with them the work, stay equal.
const std::vector<double>& Volts() {
  static const std::vector<double> samples = [] {
    std::mt19937_64 random(58);
    std::uniform_real_distribution<double> volts(-10.0, 10.0);
    std::vector<double> values(kCount);
    for (double& v : values) {
      v = volts(random);
    }
    return values;
  }();
  return samples;
}

std::string BenchPath(const char* name) {
  return (std::filesystem::temp_directory_path() / name).string();
}

void BM_CsvExport(benchmark::State& state) {
  const std::string path = BenchPath("ktv-bench.csv");
  ktv::CsvProgress silent;
  std::string message;
  for (auto _ : state) {
    // The baseline makes no sync call, so the unsynced mode is its counterpart.
    if (!ktv::WriteCsvFile(path, Volts().data(), kCount, silent, message,
                           ktv::SyncMode::kUnsynced)) {
      state.SkipWithError(message.c_str());
    }
  }
  // One item is one CSV line, which makes the reported rate lines per second.
  state.SetItemsProcessed(state.iterations() * kCount);
  std::filesystem::remove(path);
}
BENCHMARK(BM_CsvExport)->Unit(benchmark::kMillisecond);

// The plain way: snprintf per line, the same 64-line writes.
void BM_CsvSnprintfBaseline(benchmark::State& state) {
  const std::string path = BenchPath("ktv-bench-baseline.csv");
  for (auto _ : state) {
    // The stream only supplies the descriptor: the blocks go out through write, past the stdio
    // buffer.
    FILE* file = std::fopen(path.c_str(), "wb");
    // The longest line, "-10.00000" with its line end, takes 11 characters, so 64 lines need at
    // most 704 of these 2048 bytes.
    char block[64 * 32];
    const double* samples = Volts().data();
    // 1,000,000 / 64 is exactly 15,625 blocks. A count that is not a multiple of 64 would lose its
    // last lines here.
    for (uint32_t b = 0; b < kCount / 64; ++b) {
      std::size_t length = 0;
      for (int i = 0; i < 64; ++i) {
        length += static_cast<std::size_t>(
            std::snprintf(block + length, sizeof block - length, "%.5f\r\n", samples[b * 64 + i]));
      }
      ::write(fileno(file), block, length);
    }
    std::fclose(file);
  }
  state.SetItemsProcessed(state.iterations() * kCount);
  std::filesystem::remove(path);
}
BENCHMARK(BM_CsvSnprintfBaseline)->Unit(benchmark::kMillisecond);

void BM_FormatAppendFixed5(benchmark::State& state) {
  char buffer[ktv::kFixed5MaxLength];
  const double* samples = Volts().data();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ktv::AppendFixed5(buffer, samples[i]));
    // Makes the compiler treat the buffer as read, so the stored characters cannot be optimised
    // away.
    benchmark::ClobberMemory();
    // Walks through all the samples and wraps, so that sign and digit count vary instead of one
    // value being formatted over and over.
    i = (i + 1) % kCount;
  }
}
BENCHMARK(BM_FormatAppendFixed5);

void BM_FormatSnprintf(benchmark::State& state) {
  char buffer[ktv::kFixed5MaxLength];
  const double* samples = Volts().data();
  std::size_t i = 0;
  for (auto _ : state) {
    // Same values in the same order as the AppendFixed5 loop, so the two times compare directly.
    benchmark::DoNotOptimize(std::snprintf(buffer, sizeof buffer, "%.5f", samples[i]));
    benchmark::ClobberMemory();
    i = (i + 1) % kCount;
  }
}
BENCHMARK(BM_FormatSnprintf);

}  // namespace

BENCHMARK_MAIN();
