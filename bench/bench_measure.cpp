// The measurements of a selection, beside a numpy script doing the same (numpy_measure.py,
// run after the benchmarks). Goals: frequency over 500,000 samples (10 s at 50 kHz) at most
// 20 ms; a 2^20-point spectrum at most 100 ms; the statistics of any selection of the hour
// (180,000,000 samples) at most 5 ms with its index warm.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "files/SampleSource.h"
#include "view/SampleIndex.h"
#include "view/measure/SelectionStatistics.h"
#include "view/measure/Spectrum.h"
#include "view/measure/Timing.h"

namespace ktv {
namespace {

std::vector<double> Tone(std::size_t n, double hz) {
  std::vector<double> samples(n);
  uint64_t state = 1;
  for (std::size_t i = 0; i < n; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    const double noise = (static_cast<double>(state >> 11) / 9007199254740992.0 - 0.5) * 0.02;
    samples[i] =
        5.0 * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / 50000.0) + noise;
  }
  return samples;
}

void BM_SelectionStatistics(benchmark::State& state) {
  const std::vector<double> samples = Tone(static_cast<std::size_t>(state.range(0)), 1000.0);
  const MemorySamples source(samples.data(), static_cast<int64_t>(samples.size()));
  for (auto _ : state) {
    SelectionStatistics statistics;
    FileError error;
    MeasureSelection(source, WholeRecording(source.count()), statistics, error);
    benchmark::DoNotOptimize(statistics);
  }
}
BENCHMARK(BM_SelectionStatistics)->Arg(500'000)->Unit(benchmark::kMillisecond);

// The hour of the any-length benchmark, 180,000,000 samples, made as they are read, so the
// benchmark holds only its index; a sample is a function of its position.
class HourSource final : public SampleSource {
 public:
  int64_t count() const override { return 180'000'000; }
  bool Read(int64_t first, std::size_t n, double* out, FileError&) const override {
    for (std::size_t i = 0; i < n; ++i) {
      const auto at = static_cast<uint64_t>(first) + i;
      out[i] = 5.0 * std::sin(static_cast<double>(at % 50'000) * (2.0 * std::numbers::pi / 50.0)) +
               static_cast<double>((at * 2654435761u) % 1000) * 1e-5;
    }
    return true;
  }
};

const SampleIndex& HourIndex(const SampleSource& hour) {
  static const SampleIndex index = [&] {
    SampleIndex built;
    built.Reserve(static_cast<uint64_t>(hour.count()));
    std::vector<double> piece(1 << 16);
    FileError error;
    for (int64_t at = 0; at < hour.count(); at += static_cast<int64_t>(piece.size())) {
      const auto n = static_cast<std::size_t>(
          std::min<int64_t>(hour.count() - at, static_cast<int64_t>(piece.size())));
      hour.Read(at, n, piece.data(), error);
      built.Append(piece.data(), n);
    }
    return built;
  }();
  return index;
}

// The statistics of a selection of the hour with the index warm: the whole hour, and a
// ragged one whose both ends cut a block.
void BM_HourSelectionStatistics(benchmark::State& state) {
  const HourSource hour;
  const SampleIndex& index = HourIndex(hour);
  const Selection selection =
      state.range(0) != 0 ? Selection{12'345, 179'987'654} : WholeRecording(hour.count());
  for (auto _ : state) {
    SelectionStatistics statistics;
    FileError error;
    MeasureSelection(hour, &index, selection, statistics, error);
    benchmark::DoNotOptimize(statistics);
  }
}
BENCHMARK(BM_HourSelectionStatistics)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Timing(benchmark::State& state) {
  const std::vector<double> samples = Tone(500'000, 1000.0);
  const MemorySamples source(samples.data(), 500'000);
  SelectionStatistics statistics;
  FileError error;
  MeasureSelection(source, WholeRecording(500'000), statistics, error);
  for (auto _ : state) {
    TimingMeasurements timing;
    MeasureTiming(source, SampleClock{1, 0}, WholeRecording(500'000), statistics, timing, error);
    benchmark::DoNotOptimize(timing);
  }
}
BENCHMARK(BM_Timing)->Unit(benchmark::kMillisecond);

void BM_Spectrum(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::vector<double> samples = Tone(n, 1234.5);
  const MemorySamples source(samples.data(), static_cast<int64_t>(n));
  // Cold: the transform set up anew, as one ktv58 spectrum does; warm: as the window does
  // for every spectrum after its first.
  SpectrumWorkspace workspace;
  const bool warm = state.range(1) != 0;
  for (auto _ : state) {
    Spectrum spectrum;
    FileError error;
    if (warm) {
      ComputeSpectrum(source, SampleClock{1, 0}, WholeRecording(source.count()),
                      SpectrumSettings{SpectrumWindow::kFlatTop, n}, spectrum, error, workspace);
    } else {
      ComputeSpectrum(source, SampleClock{1, 0}, WholeRecording(source.count()),
                      SpectrumSettings{SpectrumWindow::kFlatTop, n}, spectrum, error);
    }
    benchmark::DoNotOptimize(spectrum);
  }
}
BENCHMARK(BM_Spectrum)->Args({1 << 20, 0})->Args({1 << 20, 1})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ktv

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The same work in numpy, in the same run.
  const std::string script = std::string(KTV_BENCH_DIR) + "/numpy_measure.py";
  return std::system(("/usr/bin/python3 '" + script + "'").c_str()) == 0 ? 0 : 1;
}
