// The summary index's own costs, apart from reading a file: the moments of a block of
// samples (what an index build spends most of its time on), an hour's index restored from
// the payload its cache entry holds (what a cached render and a cached open wait for), copied
// in and read in place, and the same payload checked as a cache entry checks it.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "files/Checksum.h"
#include "view/SampleIndex.h"
#include "view/SampleMoments.h"

namespace {

constexpr uint64_t kHour = 180'000'000;  // an hour at 50 kHz

// A float file's samples: a 50 Hz sine of 5 V with a little noise, as the long benchmark's.
std::vector<double> FloatPiece(std::size_t n, uint64_t first) {
  std::vector<double> piece(n);
  uint32_t noise = 58;
  for (std::size_t i = 0; i < n; ++i) {
    noise = noise * 1664525u + 1013904223u;
    const double t = static_cast<double>(first + i) * (2 * 3.141592653589793 * 50 / 50000);
    piece[i] = static_cast<float>(5.0 * std::sin(t) +
                                  (static_cast<double>(noise >> 8) / 16777216.0 - 0.5) * 0.04);
  }
  return piece;
}

void BM_BlockMoments(benchmark::State& state) {
  const std::vector<double> block = FloatPiece(ktv::SampleIndex::kMomentsBlock, 0);
  for (auto _ : state) {
    ktv::SampleMoments moments;
    moments.Add(block.data(), block.size());
    benchmark::DoNotOptimize(moments);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * block.size()));
}
BENCHMARK(BM_BlockMoments)->Unit(benchmark::kMicrosecond);

const std::vector<uint8_t>& HourPayload() {
  static const std::vector<uint8_t> payload = [] {
    ktv::SampleIndex index;
    index.Reserve(kHour);
    // One minute of samples again and again: the index's cost does not depend on them.
    const std::size_t minute = 3'000'000;
    const std::vector<double> piece = FloatPiece(minute, 0);
    for (uint64_t at = 0; at < kHour; at += minute) {
      index.Append(piece.data(), minute);
    }
    return index.Serialise();
  }();
  return payload;
}

void BM_HourIndexRestore(benchmark::State& state) {
  const std::vector<uint8_t>& payload = HourPayload();
  for (auto _ : state) {
    ktv::SampleIndex index;
    if (!index.Restore(payload.data(), payload.size())) {
      state.SkipWithError("the payload was refused");
      return;
    }
    benchmark::DoNotOptimize(index);
  }
  state.counters["payload_MiB"] = static_cast<double>(payload.size()) / (1 << 20);
}
BENCHMARK(BM_HourIndexRestore)->Unit(benchmark::kMillisecond);

// The same payload read where it lies, as from a kept map of the cache entry.
void BM_HourIndexRestoreInPlace(benchmark::State& state) {
  const std::vector<uint8_t>& payload = HourPayload();
  const std::shared_ptr<const void> owner(&payload, [](const void*) {});
  for (auto _ : state) {
    ktv::SampleIndex index;
    if (!index.Restore(payload.data(), payload.size(), owner)) {
      state.SkipWithError("the payload was refused");
      return;
    }
    benchmark::DoNotOptimize(index);
  }
}
BENCHMARK(BM_HourIndexRestoreInPlace)->Unit(benchmark::kMillisecond);

void BM_HourIndexChecksum(benchmark::State& state) {
  const std::vector<uint8_t>& payload = HourPayload();
  for (auto _ : state) {
    benchmark::DoNotOptimize(ktv::Checksum64(payload.data(), payload.size()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * payload.size()));
}
BENCHMARK(BM_HourIndexChecksum)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
