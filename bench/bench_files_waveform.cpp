// Waveform file write and read of a full recording beside plain fwrite and fread.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "files/WaveformFile.h"

namespace {

constexpr int32_t kCount = 1'000'000;

std::string BenchPath(const char* name) {
  return (std::filesystem::temp_directory_path() / name).string();
}

// Only the sample count differs from the defaults. It must not exceed the number of samples that
// Samples() fills, because the writer gets a bare pointer.
ktv::AcquisitionSettings FullSettings() {
  ktv::AcquisitionSettings settings;
  settings.sampleCount = kCount;
  return settings;
}

// A ramp from 0 to 9.99999. The store is static, so pointers into it outlive the call, but each
// call fills it again: fetch the pointer before the timed loop, as the callers do.
ktv::SampleStore& Samples() {
  static ktv::SampleStore store;
  for (int i = 0; i < kCount; ++i) {
    store[i] = i * 1e-5;
  }
  return store;
}

// Shared body of the two write benchmarks, which differ only in the sync mode. Each iteration
// writes to the same path, and the file is removed after the last one.
void WriteWaveform(benchmark::State& state, ktv::SyncMode sync) {
  const std::string path = BenchPath("ktv-bench.zdw");
  const ktv::AcquisitionSettings settings = FullSettings();
  const double* samples = Samples().data();
  std::string message;
  for (auto _ : state) {
    if (!ktv::WriteWaveformFile(path, settings, samples, message, sync)) {
      state.SkipWithError(message.c_str());
    }
  }
  // 256 header bytes plus 8 for each sample, 8,000,256 per iteration. The baselines use the same
  // sum, so the byte rates compare directly.
  state.SetBytesProcessed(state.iterations() * (256 + 8 * int64_t{kCount}));
  std::filesystem::remove(path);
}

void BM_WaveformWriteSynced(benchmark::State& state) {
  WriteWaveform(state, ktv::SyncMode::kSynced);
}
BENCHMARK(BM_WaveformWriteSynced)->Unit(benchmark::kMillisecond);

void BM_WaveformWriteUnsynced(benchmark::State& state) {
  WriteWaveform(state, ktv::SyncMode::kUnsynced);
}
BENCHMARK(BM_WaveformWriteUnsynced)->Unit(benchmark::kMillisecond);

// The least work for a file of this size: a zeroed header block and the doubles as they lie in
// memory, with no sync call.
void BM_FwriteBaseline(benchmark::State& state) {
  const std::string path = BenchPath("ktv-bench-baseline.zdw");
  unsigned char header[256] = {};
  const double* samples = Samples().data();
  for (auto _ : state) {
    FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(header, 1, sizeof header, file);
    std::fwrite(samples, sizeof(double), kCount, file);
    std::fclose(file);
  }
  state.SetBytesProcessed(state.iterations() * (256 + 8 * int64_t{kCount}));
  std::filesystem::remove(path);
}
BENCHMARK(BM_FwriteBaseline)->Unit(benchmark::kMillisecond);

// Leaves a full recording on disk for the read benchmarks, made by the real writer so that both
// readers get the same input. The caller removes it.
std::string MakeReadFile(const char* name) {
  const std::string path = BenchPath(name);
  std::string message;
  ktv::WriteWaveformFile(path, FullSettings(), Samples().data(), message, ktv::SyncMode::kUnsynced);
  return path;
}

void BM_WaveformRead(benchmark::State& state) {
  // Written before timing starts. A file this fresh usually still sits in the page cache, so the
  // loop measures copying more than the disk.
  const std::string path = MakeReadFile("ktv-bench-read.zdw");
  ktv::SampleStore store;
  ktv::WaveformHeader header;
  std::string message;
  for (auto _ : state) {
    if (!ktv::ReadWaveformFile(path, header, store, message)) {
      state.SkipWithError(message.c_str());
    }
  }
  state.SetBytesProcessed(state.iterations() * (256 + 8 * int64_t{kCount}));
  std::filesystem::remove(path);
}
BENCHMARK(BM_WaveformRead)->Unit(benchmark::kMillisecond);

// With freshBuffer false, one buffer serves all iterations, and its pages were already touched
// when the vector was zeroed before the loop.
void FreadFile(benchmark::State& state, bool freshBuffer) {
  const std::string path = MakeReadFile("ktv-bench-read-baseline.zdw");
  std::vector<double> samples(kCount);
  unsigned char header[256];
  for (auto _ : state) {
    if (freshBuffer) {
      // Allocates and zeroes a new buffer inside the timed loop. The swap passes the old one to
      // the temporary, which frees it at the end of the statement, so both exist for a moment.
      std::vector<double>(kCount).swap(samples);
    }
    FILE* file = std::fopen(path.c_str(), "rb");
    benchmark::DoNotOptimize(std::fread(header, 1, sizeof header, file));
    benchmark::DoNotOptimize(std::fread(samples.data(), sizeof(double), kCount, file));
    std::fclose(file);
  }
  state.SetBytesProcessed(state.iterations() * (256 + 8 * int64_t{kCount}));
  std::filesystem::remove(path);
}

void BM_FreadBaseline(benchmark::State& state) {
  FreadFile(state, false);
}
BENCHMARK(BM_FreadBaseline)->Unit(benchmark::kMillisecond);

// The reader stages into a fresh store so a failed read keeps the old one; this is fread
// paying for the same fresh pages.
void BM_FreadFreshBufferBaseline(benchmark::State& state) {
  FreadFile(state, true);
}
BENCHMARK(BM_FreadFreshBufferBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
