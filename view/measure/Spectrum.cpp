#include "view/measure/Spectrum.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "numtext/NumberFormat.h"
#include "view/measure/MeasureText.h"
#include "view/measure/SampleChunks.h"

namespace ktv {

namespace {

struct FftFree {
  void operator()(kiss_fftr_cfg cfg) const { kiss_fftr_free(cfg); }
};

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
  std::size_t n = 0;       // of the transform
  std::unique_ptr<kiss_fftr_state, FftFree> fft;
  std::vector<double> w;
  double windowSum = 0.0;
  std::vector<float> input;
  std::vector<kiss_fft_cpx> output;
  std::vector<double> power;

  // Ready for segments of `length` through a transform of n; false without the memory.
  bool Prepare(SpectrumWindow kind, std::size_t segment, std::size_t points) {
    if (!fft || n != points) {
      fft.reset(kiss_fftr_alloc(static_cast<int>(points), 0, nullptr, nullptr));
      if (!fft) {
        n = 0;
        return false;
      }
      n = points;
      output.resize(n / 2 + 1);
    }
    if (window != kind || length != segment || w.empty()) {
      w = WindowCoefficients(kind, segment);
      windowSum = 0.0;
      for (const double c : w) {
        windowSum += c;
      }
      window = kind;
      length = segment;
    }
    input.assign(n, 0.0f);
    power.assign(n / 2 + 1, 0.0);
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
  if (!ws.Prepare(settings.window, length, n)) {
    spectrum.reason = "no memory for the transform";
    return true;
  }
  const std::vector<double>& w = ws.w;
  const double windowSum = ws.windowSum;
  std::vector<float>& input = ws.input;
  std::vector<kiss_fft_cpx>& output = ws.output;
  std::vector<double>& power = ws.power;
  const std::vector<int64_t> starts = SegmentStarts(count, static_cast<int64_t>(length));
  for (const int64_t start : starts) {
    std::size_t at = 0;
    const bool read = ForEachChunk(
        source, selection.first + start, static_cast<int64_t>(length),
        [&](const double* samples, std::size_t k) {
          for (std::size_t i = 0; i < k; ++i, ++at) {
            input[at] = static_cast<float>(samples[i] * w[at]);
          }
        },
        error);
    if (!read) {
      return false;
    }
    kiss_fftr(ws.fft.get(), input.data(), output.data());
    for (std::size_t k = 0; k < output.size(); ++k) {
      const double re = output[k].r;
      const double im = output[k].i;
      power[k] += re * re + im * im;
    }
  }

  // A bin between 0 Hz and half the rate holds half a sine's amplitude, the two ends all of
  // theirs: rms = sqrt(2) |X| / sum(w) inside, |X| / sum(w) at the ends.
  const double segments = static_cast<double>(starts.size());
  spectrum.levels.resize(power.size());
  for (std::size_t k = 0; k < power.size(); ++k) {
    const double ends = k == 0 || k == n / 2 ? 1.0 : 2.0;
    const double rmsSquared = power[k] / segments * ends / (windowSum * windowSum);
    spectrum.levels[k] =
        rmsSquared > 0.0 ? 10.0 * std::log10(rmsSquared) : -std::numeric_limits<double>::infinity();
  }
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

std::string SpectrumPeakText(const Spectrum& spectrum) {
  if (spectrum.levels.empty()) {
    return kNotMeasured;
  }
  const double level = spectrum.peakLevel();
  return FormatHertz(spectrum.peakHz()) + ", " +
         (std::isfinite(level) ? FormatFixed(level, 5) + " dBV" : std::string("-inf dBV"));
}

}  // namespace ktv
