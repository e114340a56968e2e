// The measurements of a selection, beside numpy doing the same work on the same samples
// (numpy_measure.py, run after the benchmarks, which checks that its results are ours).
// Goals: frequency over 500,000 samples (10 s at 50 kHz) at most 20 ms; a 2^20-point
// spectrum at most 100 ms; the statistics of any selection of the hour (180,000,000
// samples) at most 5 ms with its index warm; each faster than numpy.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "files/SampleSource.h"
#include "view/SampleIndex.h"
#include "view/measure/PowerTransform.h"
#include "view/measure/SelectionStatistics.h"
#include "view/measure/Spectrum.h"
#include "view/measure/Timing.h"

namespace ktv {
namespace {

constexpr int64_t kTimingSamples = 500'000;
constexpr std::size_t kSpectrumPoints = 1 << 20;

// A 5 V tone with a little noise, 50 kHz a sample.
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

const std::vector<double>& Selected() {
  static const std::vector<double> samples = Tone(kTimingSamples, 1000.0);
  return samples;
}

const std::vector<double>& SpectrumTone() {
  static const std::vector<double> samples = Tone(kSpectrumPoints, 1234.5);
  return samples;
}

void BM_SelectionStatistics(benchmark::State& state) {
  const MemorySamples source(Selected().data(), kTimingSamples);
  for (auto _ : state) {
    SelectionStatistics statistics;
    FileError error;
    MeasureSelection(source, WholeRecording(source.count()), statistics, error);
    benchmark::DoNotOptimize(statistics);
  }
}
BENCHMARK(BM_SelectionStatistics)->Unit(benchmark::kMillisecond);

// The same 500,000 samples as a selection of a recording with its index, as the window
// holds one: the whole blocks from the index, the two edges read.
void BM_IndexedSelectionStatistics(benchmark::State& state) {
  static const std::vector<double> recording = Tone(2 * kTimingSamples, 1000.0);
  static const SampleIndex index = [] {
    SampleIndex built;
    built.Append(recording.data(), recording.size());
    return built;
  }();
  const MemorySamples source(recording.data(), static_cast<int64_t>(recording.size()));
  const Selection selection{12'345, 12'345 + kTimingSamples - 1};
  for (auto _ : state) {
    SelectionStatistics statistics;
    FileError error;
    MeasureSelection(source, &index, selection, statistics, error);
    benchmark::DoNotOptimize(statistics);
  }
}
BENCHMARK(BM_IndexedSelectionStatistics)->Unit(benchmark::kMillisecond);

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

const Selection kRaggedHour{12'345, 179'987'654};

// The statistics of a selection of the hour with the index warm: the whole hour, and a
// ragged one whose both ends cut a block.
void BM_HourSelectionStatistics(benchmark::State& state) {
  const HourSource hour;
  const SampleIndex& index = HourIndex(hour);
  const Selection selection = state.range(0) != 0 ? kRaggedHour : WholeRecording(hour.count());
  for (auto _ : state) {
    SelectionStatistics statistics;
    FileError error;
    MeasureSelection(hour, &index, selection, statistics, error);
    benchmark::DoNotOptimize(statistics);
  }
}
BENCHMARK(BM_HourSelectionStatistics)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

TimingMeasurements MeasureSelected() {
  const MemorySamples source(Selected().data(), kTimingSamples);
  SelectionStatistics statistics;
  FileError error;
  MeasureSelection(source, WholeRecording(kTimingSamples), statistics, error);
  TimingMeasurements timing;
  MeasureTiming(source, SampleClock{1, 0}, WholeRecording(kTimingSamples), statistics, timing,
                error);
  return timing;
}

// Every timing measurement, as the readouts and ktv58 measure take them.
void BM_Timing(benchmark::State& state) {
  const MemorySamples source(Selected().data(), kTimingSamples);
  SelectionStatistics statistics;
  FileError error;
  MeasureSelection(source, WholeRecording(kTimingSamples), statistics, error);
  for (auto _ : state) {
    TimingMeasurements timing;
    MeasureTiming(source, SampleClock{1, 0}, WholeRecording(kTimingSamples), statistics, timing,
                  error);
    benchmark::DoNotOptimize(timing);
  }
}
BENCHMARK(BM_Timing)->Unit(benchmark::kMillisecond);

// Cold (range 1 = 0): the transform and the window set up anew, as one ktv58 spectrum does;
// warm: the workspace and the spectrum kept, as the window keeps them after its first. Range
// 2 is the threads (0: as many as the transform is worth).
void BM_Spectrum(benchmark::State& state) {
  const std::vector<double>& samples = SpectrumTone();
  const MemorySamples source(samples.data(), static_cast<int64_t>(samples.size()));
  const bool warm = state.range(1) != 0;
  const SpectrumSettings settings{SpectrumWindow::kFlatTop, kSpectrumPoints,
                                  static_cast<unsigned>(state.range(2))};
  SpectrumWorkspace workspace;
  Spectrum kept;
  for (auto _ : state) {
    FileError error;
    if (warm) {
      ComputeSpectrum(source, SampleClock{1, 0}, WholeRecording(source.count()), settings, kept,
                      error, workspace);
      benchmark::DoNotOptimize(kept);
    } else {
      Spectrum spectrum;
      ComputeSpectrum(source, SampleClock{1, 0}, WholeRecording(source.count()), settings, spectrum,
                      error);
      benchmark::DoNotOptimize(spectrum);
    }
  }
  state.counters["threads"] =
      settings.threads != 0 ? settings.threads : TransformThreads(kSpectrumPoints);
}
BENCHMARK(BM_Spectrum)
    ->ArgNames({"points", "warm", "threads"})
    ->Args({kSpectrumPoints, 0, 0})
    ->Args({kSpectrumPoints, 1, 0})
    ->Args({kSpectrumPoints, 0, 1})
    ->Args({kSpectrumPoints, 1, 1})
    ->Unit(benchmark::kMillisecond);

bool WriteDoubles(const std::string& path, const std::vector<double>& samples) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    return false;
  }
  const bool written =
      std::fwrite(samples.data(), sizeof(double), samples.size(), file) == samples.size();
  return std::fclose(file) == 0 && written;
}

std::string Number(const Measured& m) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", m.value ? *m.value : std::nan(""));
  return text;
}

// What we measured, as the arguments numpy_measure.py compares its own results with.
std::string OurResults() {
  const TimingMeasurements t = MeasureSelected();
  std::string args;
  for (const Measured* m : {&t.frequency, &t.period, &t.positiveWidth, &t.negativeWidth,
                            &t.dutyCycle, &t.riseTime, &t.fallTime, &t.rises, &t.falls}) {
    args += ' ';
    args += Number(*m);
  }
  const MemorySamples selected(Selected().data(), kTimingSamples);
  SelectionStatistics s;
  FileError error;
  MeasureSelection(selected, WholeRecording(kTimingSamples), s, error);
  const HourSource hour;
  SelectionStatistics h;
  MeasureSelection(hour, &HourIndex(hour), kRaggedHour, h, error);
  const MemorySamples tone(SpectrumTone().data(), static_cast<int64_t>(kSpectrumPoints));
  Spectrum spectrum;
  ComputeSpectrum(tone, SampleClock{1, 0}, WholeRecording(tone.count()),
                  SpectrumSettings{SpectrumWindow::kFlatTop, kSpectrumPoints}, spectrum, error);
  char text[400];
  std::snprintf(text, sizeof text, " %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %zu %.17g",
                s.mean, s.deviation, s.minimum, s.maximum, h.mean, h.deviation, h.minimum,
                h.maximum, spectrum.peakBin, spectrum.peakLevel());
  return args + text;
}

}  // namespace
}  // namespace ktv

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The same work in numpy, in the same run, on the same samples.
  char folder[] = "/tmp/bench_measure_XXXXXX";
  if (::mkdtemp(folder) == nullptr) {
    return 1;
  }
  const std::string selected = std::string(folder) + "/selected.f64";
  const std::string tone = std::string(folder) + "/tone.f64";
  int status = 1;
  if (ktv::WriteDoubles(selected, ktv::Selected()) &&
      ktv::WriteDoubles(tone, ktv::SpectrumTone())) {
    const std::string script = std::string(KTV_BENCH_DIR) + "/numpy_measure.py";
    status = std::system(
        ("/usr/bin/python3 '" + script + "' '" + selected + "' '" + tone + "'" + ktv::OurResults())
            .c_str());
  }
  std::remove(selected.c_str());
  std::remove(tone.c_str());
  ::rmdir(folder);
  return status == 0 ? 0 : 1;
}
