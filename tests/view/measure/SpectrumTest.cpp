// The spectrum against tones of known amplitude and frequency, and against a plain DFT
// summed in the test.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "tests/view/measure/MeasureFixtures.h"
#include "view/measure/MeasureText.h"
#include "view/measure/SampleChunks.h"
#include "view/measure/Spectrum.h"

namespace ktv {
namespace {

// Feeds ComputeSpectrum signals whose spectrum is known and compares levels in dBV, frequencies
// and segment counts. SpectrumOf runs a whole recording through a read-only source, DbvOfAmplitude
// gives a tone's expected level, and DirectLevels sums the expected level of each bin directly.
// Further tests reuse one workspace across unlike settings, check window shapes and names, and
// tell a spectrum that cannot exist, which carries a reason, from a failed or cancelled one, which
// carries an error.
constexpr SampleClock k50kHz{1, 0};

double DbvOfAmplitude(double amplitude) {
  return 20.0 * std::log10(amplitude / std::sqrt(2.0));
}

Spectrum SpectrumOf(const std::vector<double>& samples, SpectrumWindow window,
                    std::size_t transform, const SampleClock& clock = k50kHz) {
  const test::ReadOnlySamples source(samples);
  Spectrum spectrum;
  FileError error;
  // EXPECT, not ASSERT, which returns without a value and so does not compile in a function that
  // returns one. After a failure the caller goes on with whatever the spectrum holds.
  EXPECT_TRUE(ComputeSpectrum(source, clock, WholeRecording(source.count()),
                              SpectrumSettings{window, transform}, spectrum, error));
  return spectrum;
}

TEST(Spectrum, ATonesPeakReadsItsLevelAndFrequencyThroughEveryWindow) {
  const SpectrumWindow windows[] = {SpectrumWindow::kRectangular, SpectrumWindow::kHann,
                                    SpectrumWindow::kFlatTop, SpectrumWindow::kBlackmanHarris};
  struct Tone {
    const char* name;
    std::size_t samples;
    std::size_t transform;
    double amplitude;
    double hz;
    bool onABin;  // only the flat top reads a tone between bins at its level
  } tones[] = {
      // 1 V rms is 0 dBV; 4096 points at 50 kHz make bins of 12.2070 Hz.
      {"1 V rms on bin 82", 4096, 4096, std::sqrt(2.0), 82 * 50000.0 / 4096, true},
      {"5 V between bins", 4096, 4096, 5.0, 1234.5, false},
      {"Welch over 10 segments", 5 * 4096 + 100, 4096, 0.3, 7777.7, false},
      {"padded from 1000 samples", 1000, 4096, 2.0, 3210.0, false},
  };
  for (const Tone& tone : tones) {
    SCOPED_TRACE(tone.name);
    // Sine takes cycles per sample, so the frequency is divided by the sample rate. 1234.5 Hz
    // falls at bin 101.13, between two bins.
    const std::vector<double> samples =
        test::Sine(tone.samples, tone.amplitude, tone.hz / 50000.0, 0.25, 0.3);
    for (const SpectrumWindow window : windows) {
      SCOPED_TRACE(SpectrumWindowName(window));
      if (!tone.onABin && window != SpectrumWindow::kFlatTop) {
        continue;
      }
      const Spectrum s = SpectrumOf(samples, window, tone.transform);
      ASSERT_TRUE(s.reason.empty()) << s.reason;
      // Held against the transform actually used, which can be smaller than the one asked for when
      // a short selection is padded. N real points give N / 2 + 1 bins, 2049 for 4096.
      EXPECT_EQ(s.levels.size(), s.transform / 2 + 1);
      EXPECT_NEAR(s.peakLevel(), DbvOfAmplitude(tone.amplitude), tone.onABin ? 0.001 : 0.1);
      EXPECT_LE(std::fabs(s.peakHz() - tone.hz), s.binHz);
      // The offset of 0.25 V is 0 Hz's level, whatever the window.
      EXPECT_NEAR(s.levels[0], 20.0 * std::log10(0.25), tone.onABin ? 0.01 : 0.2);
    }
  }
  const Spectrum welch =
      SpectrumOf(test::Sine(5 * 4096 + 100, 1.0, 0.1), SpectrumWindow::kHann, 4096);
  // Starts every 2048 samples up to 16384, and one more ending at the last sample.
  EXPECT_EQ(welch.segments, 10);
  EXPECT_EQ(welch.transform, 4096u);
  EXPECT_DOUBLE_EQ(welch.binHz, 50000.0 / 4096);
}

// A DFT summed directly, through a Hann window written from its textbook formula.
std::vector<double> DirectLevels(const std::vector<double>& samples, bool hann) {
  const std::size_t n = samples.size();
  long double windowSum = 0;
  std::vector<long double> w(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Divides by n rather than n - 1, the periodic form, to agree with the window under test: for
    // n = 256 the peak of 1 falls on i = 128.
    w[i] = hann ? 0.5L - 0.5L * std::cos(2.0L * std::numbers::pi_v<long double> * i / n) : 1.0L;
    windowSum += w[i];
  }
  std::vector<double> levels(n / 2 + 1);
  for (std::size_t k = 0; k <= n / 2; ++k) {
    std::complex<long double> sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
      sum +=
          samples[i] * w[i] * std::polar(1.0L, -2.0L * std::numbers::pi_v<long double> * k * i / n);
    }
    // Bins between the first and last have a mirror image that holds half the tone, so the
    // amplitude is 2 |sum| / windowSum and the rms is that over sqrt(2), a factor of sqrt(2) in
    // all. 0 Hz and, for even n, bin n / 2 have no mirror.
    const long double scale = (k == 0 || k == n / 2) ? 1.0L : std::sqrt(2.0L);
    levels[k] = static_cast<double>(20.0L * std::log10(std::abs(sum) * scale / windowSum));
  }
  return levels;
}

TEST(Spectrum, EveryBinEqualsADirectTransform) {
  std::vector<double> samples = test::Noise(256, 2.0, 11);
  const std::vector<double> tone = test::Sine(256, 1.5, 0.1234, -0.5);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] += tone[i];
  }
  for (const bool hann : {false, true}) {
    SCOPED_TRACE(hann ? "hann" : "rectangular");
    const Spectrum s =
        SpectrumOf(samples, hann ? SpectrumWindow::kHann : SpectrumWindow::kRectangular, 256);
    const std::vector<double> direct = DirectLevels(samples, hann);
    ASSERT_EQ(s.levels.size(), direct.size());
    for (std::size_t k = 0; k < direct.size(); ++k) {
      SCOPED_TRACE(k);
      // Single-precision transform: far below a thousandth of a dB for bins this far up.
      EXPECT_NEAR(s.levels[k], direct[k], 1e-3);
    }
  }
}

TEST(Spectrum, AWorkspaceKeptAcrossSpectraGivesWhatAFreshOneGives) {
  const std::vector<double> samples = test::Sine(20000, 2.0, 0.0371, 0.1);
  const MemorySamples source(samples.data(), 20000);
  // One workspace goes through all the takes, with window, length and transform changing between
  // them and the first settings coming back at the end, so stale contents would show as a
  // difference from the fresh result.
  SpectrumWorkspace kept;
  struct Take {
    Selection selection;
    SpectrumWindow window;
    std::size_t transform;
  } takes[] = {
      {{0, 19999}, SpectrumWindow::kFlatTop, 4096},
      {{100, 5000}, SpectrumWindow::kFlatTop, 4096},  // the same transform, another window length
      {{0, 999}, SpectrumWindow::kHann, 4096},        // padded: a smaller transform
      {{0, 19999}, SpectrumWindow::kBlackmanHarris, 1024},
      {{0, 19999}, SpectrumWindow::kFlatTop, 4096},
  };
  for (const Take& take : takes) {
    SCOPED_TRACE(take.selection.count());
    Spectrum fresh;
    Spectrum reused;
    FileError error;
    const SpectrumSettings settings{take.window, take.transform};
    ASSERT_TRUE(ComputeSpectrum(source, k50kHz, take.selection, settings, fresh, error));
    ASSERT_TRUE(ComputeSpectrum(source, k50kHz, take.selection, settings, reused, error, kept));
    EXPECT_EQ(reused.levels, fresh.levels);
    EXPECT_EQ(reused.segments, fresh.segments);
    EXPECT_EQ(reused.peakBin, fresh.peakBin);
  }
}

TEST(Spectrum, WindowsHaveTheirTabulatedShape) {
  for (const SpectrumWindow window : {SpectrumWindow::kRectangular, SpectrumWindow::kHann,
                                      SpectrumWindow::kFlatTop, SpectrumWindow::kBlackmanHarris}) {
    SCOPED_TRACE(SpectrumWindowName(window));
    const std::vector<double> w = WindowCoefficients(window, 64);
    ASSERT_EQ(w.size(), 64u);
    // Periodic: symmetric about the middle, which is the peak of 1.
    for (std::size_t i = 1; i < 64; ++i) {
      EXPECT_NEAR(w[i], w[64 - i], 1e-12);
    }
    EXPECT_NEAR(w[32], 1.0, 1e-8);
    SpectrumWindow parsed = SpectrumWindow::kRectangular;
    std::string upper = SpectrumWindowName(window);
    for (char& c : upper) {
      // The cast keeps negative char values out of toupper, where they are undefined. Upper case
      // here shows that parsing ignores case.
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    EXPECT_TRUE(ParseSpectrumWindow(upper, parsed));
    EXPECT_EQ(parsed, window);
  }
  // The ends: Hann and Blackman-Harris close to 0, the flat top dips below it.
  EXPECT_NEAR(WindowCoefficients(SpectrumWindow::kHann, 64)[0], 0.0, 1e-15);
  EXPECT_NEAR(WindowCoefficients(SpectrumWindow::kBlackmanHarris, 64)[0], 6e-5, 1e-9);
  EXPECT_LT(WindowCoefficients(SpectrumWindow::kFlatTop, 64)[0], 0.0);
  SpectrumWindow unchanged = SpectrumWindow::kHann;
  EXPECT_FALSE(ParseSpectrumWindow("kaiser", unchanged));
  EXPECT_EQ(unchanged, SpectrumWindow::kHann);
  EXPECT_EQ(SpectrumWindowNames(), "rectangular, hann, flattop, blackman-harris");
}

TEST(Spectrum, NoSpectrumWithoutARateOrSamplesAndAFailedReadFails) {
  const std::vector<double> samples = test::Sine(1000, 1.0, 0.01);
  // A clock without a rate is no failure: SpectrumOf expects ComputeSpectrum to succeed, and the
  // reason says why there is no spectrum.
  EXPECT_EQ(SpectrumOf(samples, SpectrumWindow::kHann, 256, SampleClock{-1, 0}).reason,
            "an edge clock has no sample rate");
  const MemorySamples source(samples.data(), 1000);
  Spectrum s;
  FileError error;
  ASSERT_TRUE(ComputeSpectrum(source, k50kHz, Selection{5, 5}, {}, s, error));
  EXPECT_EQ(s.reason, "the selection holds fewer than two samples");
  EXPECT_TRUE(s.levels.empty());
  EXPECT_EQ(SpectrumPeakText(s), kNotMeasured);
  const test::FailingSamples failing(samples, 600);
  EXPECT_FALSE(ComputeSpectrum(failing, k50kHz, WholeRecording(1000), {}, s, error));
  EXPECT_TRUE(IsFileError(error, kFileReadError));
  // Set before the call, so the outcome does not hang on timing. The settings hold only a pointer
  // to the flag, which must outlive the call.
  std::atomic<bool> cancel{true};
  SpectrumSettings cancelled;
  cancelled.cancel = &cancel;
  EXPECT_FALSE(ComputeSpectrum(source, k50kHz, WholeRecording(1000), cancelled, s, error));
  EXPECT_STREQ(error.detail, kMeasureCancelled);
  // Silence has no level at all.
  const Spectrum silence = SpectrumOf(std::vector<double>(64, 0.0), SpectrumWindow::kHann, 64);
  EXPECT_TRUE(std::isinf(silence.levels[3]) && silence.levels[3] < 0);
  // Compares from the comma on, so the frequency named for silence is left open.
  EXPECT_EQ(SpectrumPeakText(silence).substr(SpectrumPeakText(silence).find(", ")), ", -inf dBV");
}

}  // namespace
}  // namespace ktv
