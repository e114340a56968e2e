#include "view/measure/Spectrum.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <numbers>
#include <utility>

#include "numtext/NumberFormat.h"
#include "view/measure/MeasureText.h"
#include "view/measure/PowerTransform.h"
#include "view/measure/SampleChunks.h"
#include "view/measure/ThreadRanges.h"

namespace ktv {

namespace {

std::size_t PowerOfTwoAtLeast(std::size_t n) {
  std::size_t p = 16;
  while (p < n) {
    p *= 2;
  }
  return p;
}

// Where each segment of `length` samples starts: every half length, and a last one ending
// at the selection's end when the halves leave samples over.
std::vector<int64_t> SegmentStarts(int64_t count, int64_t length) {
  std::vector<int64_t> starts;
  const int64_t hop = std::max<int64_t>(1, length / 2);
  for (int64_t start = 0; start + length <= count; start += hop) {
    starts.push_back(start);
  }
  if (starts.back() + length < count) {
    starts.push_back(count - length);
  }
  return starts;
}

}  // namespace

struct SpectrumWorkspace::State {
  SpectrumWindow window = SpectrumWindow::kRectangular;
  std::size_t length = 0;  // of a segment
  PowerTransform transform;
  std::unique_ptr<double[]> w;  // `length` of them; left uninitialised until the threads fill it
  double windowSum = 0.0;
  std::unique_ptr<float[]> input;  // a windowed segment of the transform, zeros past it
  std::size_t inputSize = 0;
  std::vector<double> power;
  std::vector<FileError> errors;  // a reading thread's

  // Ready for segments of `length` through a transform of n; false without the memory.
  // What a previous spectrum set up for the same shape is kept: the window is computed once.
  bool Prepare(SpectrumWindow kind, std::size_t segment, std::size_t points, unsigned threads) {
    if (!transform.Prepare(points, threads)) {
      return false;
    }
    if (window != kind || length != segment || !w) {
      MakeWindow(kind, segment);
    }
    if (inputSize != points) {
      input = std::make_unique_for_overwrite<float[]>(points);
      inputSize = points;
    }
    // A shorter segment than the last leaves that one's samples beyond it.
    std::fill(input.get() + segment, input.get() + points, 0.0f);
    power.assign(points / 2 + 1, 0.0);
    errors.assign(transform.threads(), FileError{});
    return true;
  }

  // The window of a segment, computed on the transform's threads, and its sum added block
  // by block in order, so it is the same whatever the threads.
  void MakeWindow(SpectrumWindow kind, std::size_t segment) {
    constexpr std::size_t kBlock = 1 << 16;
    w = std::make_unique_for_overwrite<double[]>(segment);
    std::vector<double> sums((segment + kBlock - 1) / kBlock);
    ForEachRange(sums.size(), transform.threads(),
                 [&](std::size_t first, std::size_t end, unsigned) {
                   for (std::size_t b = first; b < end; ++b) {
                     const std::size_t from = b * kBlock;
                     const std::size_t to = std::min(segment, from + kBlock);
                     WindowCoefficients(kind, segment, from, to, w.get() + from);
                     double sum = 0.0;
                     for (std::size_t i = from; i < to; ++i) {
                       sum += w[i];
                     }
                     sums[b] = sum;
                   }
                 });
    windowSum = 0.0;
    for (const double sum : sums) {
      windowSum += sum;
    }
    window = kind;
    length = segment;
  }

  // Samples [first, first + length) of the source through the window, read on every thread
  // the transform uses. False with the first failed read's error.
  bool ReadSegment(const SampleSource& source, int64_t first, FileError& error,
                   const std::atomic<bool>* cancel) {
    const double* coefficients = w.get();
    float* out = input.get();
    std::vector<char> read(errors.size(), 1);
    ForEachRange(length, transform.threads(), [&](std::size_t begin, std::size_t end, unsigned t) {
      std::size_t at = begin;
      read[t] = ForEachChunk(
          source, first + static_cast<int64_t>(begin), static_cast<int64_t>(end - begin),
          [&](const double* samples, std::size_t k) {
            for (std::size_t i = 0; i < k; ++i, ++at) {
              out[at] = static_cast<float>(samples[i] * coefficients[at]);
            }
          },
          errors[t], cancel);
    });
    for (std::size_t t = 0; t < read.size(); ++t) {
      if (read[t] == 0) {
        error = errors[t];
        return false;
      }
    }
    return true;
  }
};

SpectrumWorkspace::SpectrumWorkspace() : state(std::make_unique<State>()) {}
SpectrumWorkspace::~SpectrumWorkspace() = default;

bool ComputeSpectrum(const SampleSource& source, const SampleClock& clock,
                     const Selection& selection, const SpectrumSettings& settings,
                     Spectrum& spectrum, FileError& error) {
  SpectrumWorkspace workspace;
  return ComputeSpectrum(source, clock, selection, settings, spectrum, error, workspace);
}

bool ComputeSpectrum(const SampleSource& source, const SampleClock& clock,
                     const Selection& selection, const SpectrumSettings& settings,
                     Spectrum& spectrum, FileError& error, SpectrumWorkspace& workspace) {
  // The levels' memory is kept: a million bins is four megabytes to fault in again.
  std::vector<double> levels = std::move(spectrum.levels);
  spectrum = Spectrum{};
  const double rate = SampleRateHz(clock);
  if (rate <= 0.0) {
    spectrum.reason = "an edge clock has no sample rate";
    return true;
  }
  if (selection.count() < 2) {
    spectrum.reason = "the selection holds fewer than two samples";
    return true;
  }
  const std::size_t largest =
      PowerOfTwoAtLeast(std::min(std::max<std::size_t>(settings.transform, 16), kLargestTransform));
  const int64_t count = selection.count();
  const auto length =
      static_cast<std::size_t>(std::min<int64_t>(count, static_cast<int64_t>(largest)));
  const std::size_t n = PowerOfTwoAtLeast(length);
  SpectrumWorkspace::State& ws = *workspace.state;
  bool prepared = false;
  try {
    prepared = ws.Prepare(settings.window, length, n, settings.threads);
  } catch (const std::bad_alloc&) {
    prepared = false;
  }
  if (!prepared) {
    workspace.state = std::make_unique<SpectrumWorkspace::State>();
    spectrum.reason = "no memory for the transform";
    return true;
  }
  const std::vector<int64_t> starts = SegmentStarts(count, static_cast<int64_t>(length));
  for (const int64_t start : starts) {
    if (!ws.ReadSegment(source, selection.first + start, error, settings.cancel)) {
      return false;
    }
    ws.transform.AddPower(ws.input.get(), ws.power.data());
  }

  // A bin between 0 Hz and half the rate holds half a sine's amplitude, the two ends all of
  // theirs: rms = sqrt(2) |X| / sum(w) inside, |X| / sum(w) at the ends.
  const double scale = 1.0 / (static_cast<double>(starts.size()) * ws.windowSum * ws.windowSum);
  // 10 log10(x) as a multiple of the natural logarithm: one library call a bin, not two.
  const double decibels = 10.0 / std::numbers::ln10;
  const std::vector<double>& power = ws.power;
  levels.resize(power.size());
  ForEachRange(power.size(), ws.transform.threads(),
               [&](std::size_t first, std::size_t end, unsigned) {
                 for (std::size_t k = first; k < end; ++k) {
                   const double ends = k == 0 || k == n / 2 ? 1.0 : 2.0;
                   const double rmsSquared = power[k] * ends * scale;
                   levels[k] = rmsSquared > 0.0 ? decibels * std::log(rmsSquared)
                                                : -std::numeric_limits<double>::infinity();
                 }
               });
  spectrum.levels = std::move(levels);
  spectrum.transform = n;
  spectrum.segments = static_cast<int64_t>(starts.size());
  spectrum.binHz = rate / static_cast<double>(n);
  // 0 Hz leaks into its main lobe; a tone is looked for beyond it, where there is room.
  const auto lobe = static_cast<std::size_t>(std::ceil(
      MainLobeHalfWidth(settings.window) * static_cast<double>(n) / static_cast<double>(length)));
  const std::size_t from = lobe < spectrum.levels.size() ? lobe : 0;
  spectrum.peakBin = static_cast<std::size_t>(
      std::max_element(spectrum.levels.begin() + static_cast<std::ptrdiff_t>(from),
                       spectrum.levels.end()) -
      spectrum.levels.begin());
  return true;
}

std::string SpectrumCaption(const std::string& name, const SampleClock& clock,
                            int64_t sampleCount, const Selection& selection,
                            SpectrumWindow window, const Spectrum& spectrum) {
  if (!spectrum.reason.empty()) {
    return name + ": " + spectrum.reason;
  }
  const auto time = [&](int64_t position) {
    return FormatTimeInUnitOf(PositionTimeNs(clock, sampleCount), PositionTimeNs(clock, position));
  };
  return name + ": " + time(selection.first) + " to " + time(selection.last) + ", " +
         SpectrumWindowName(window) + ", " + FormatInt(static_cast<int64_t>(spectrum.transform)) +
         " points, " + FormatInt(spectrum.segments) +
         (spectrum.segments == 1 ? " segment" : " segments");
}

std::string SpectrumBinText(const Spectrum& spectrum, std::size_t bin) {
  if (bin >= spectrum.levels.size()) {
    return kNotMeasured;
  }
  const double level = spectrum.levels[bin];
  return FormatHertz(static_cast<double>(bin) * spectrum.binHz) + ", " +
         (std::isfinite(level) ? FormatFixed(level, 5) + " dBV" : std::string("-inf dBV"));
}

std::string SpectrumPeakText(const Spectrum& spectrum) {
  return SpectrumBinText(spectrum, spectrum.peakBin);
}

}  // namespace ktv
