// The split transform against KISS FFT's own transform of the whole length, and the
// spectrum the same whatever the threads it is shared over.

#include <gtest/gtest.h>
#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/view/measure/MeasureFixtures.h"
#include "view/measure/PowerTransform.h"
#include "view/measure/Spectrum.h"

namespace ktv {
namespace {

// |X_k|^2 from one kiss_fftr of all n points.
std::vector<double> WholePower(const std::vector<float>& input) {
  const int n = static_cast<int>(input.size());
  kiss_fftr_cfg cfg = kiss_fftr_alloc(n, 0, nullptr, nullptr);
  std::vector<kiss_fft_cpx> out(input.size() / 2 + 1);
  kiss_fftr(cfg, input.data(), out.data());
  kiss_fftr_free(cfg);
  std::vector<double> power(out.size());
  for (std::size_t k = 0; k < out.size(); ++k) {
    power[k] = static_cast<double>(out[k].r) * out[k].r + static_cast<double>(out[k].i) * out[k].i;
  }
  return power;
}

std::vector<float> Signal(std::size_t n) {
  const std::vector<double> noise = test::Noise(n, 1.0, 7);
  const std::vector<double> tone = test::Sine(n, 3.0, 0.0123, 0.5);
  std::vector<float> signal(n);
  for (std::size_t i = 0; i < n; ++i) {
    signal[i] = static_cast<float>(noise[i] + tone[i]);
  }
  return signal;
}

TEST(PowerTransform, EveryBinIsKissFftsWholeTransformOnAnyThreads) {
  // Square and oblong splits, columns fewer than a block, rows in part-filled blocks.
  for (const std::size_t n : {16u, 32u, 64u, 128u, 1024u, 1u << 15, 1u << 17}) {
    SCOPED_TRACE(n);
    const std::vector<float> input = Signal(n);
    const std::vector<double> whole = WholePower(input);
    const double peak = *std::max_element(whole.begin(), whole.end());
    std::vector<double> first;
    for (const unsigned threads : {1u, 2u, 3u, 8u}) {
      SCOPED_TRACE(threads);
      PowerTransform transform;
      ASSERT_TRUE(transform.Prepare(n, threads));
      EXPECT_EQ(transform.size(), n);
      EXPECT_EQ(transform.threads(), threads);
      // Added to what the power held: Welch's segments add up this way.
      std::vector<double> power(n / 2 + 1, 1.0);
      transform.AddPower(input.data(), power.data());
      for (std::size_t k = 0; k < power.size(); ++k) {
        // Single precision both ways: the magnitudes agree to a few parts in 10^7 of the peak.
        ASSERT_NEAR(std::sqrt(power[k] - 1.0), std::sqrt(whole[k]), 2e-6 * std::sqrt(peak))
            << "bin " << k;
      }
      if (first.empty()) {
        first = power;
      } else {
        EXPECT_EQ(power, first) << "the bits depend on the threads";
      }
    }
  }
}

TEST(PowerTransform, PreparedAgainForAnotherLength) {
  PowerTransform transform;
  ASSERT_TRUE(transform.Prepare(1 << 12, 2));
  ASSERT_TRUE(transform.Prepare(64, 1));
  const std::vector<float> input = Signal(64);
  std::vector<double> power(33, 0.0);
  transform.AddPower(input.data(), power.data());
  const std::vector<double> whole = WholePower(input);
  for (std::size_t k = 0; k < power.size(); ++k) {
    EXPECT_NEAR(std::sqrt(power[k]), std::sqrt(whole[k]), 1e-4) << k;
  }
  EXPECT_EQ(TransformThreads(1 << 16), 1u);
  EXPECT_GE(TransformThreads(1 << 20), 1u);
  EXPECT_LE(TransformThreads(1 << 24), 8u);
}

TEST(Spectrum, TheSameLevelsWhateverTheThreads) {
  // Welch over segments of 2^18 (a window computed in blocks), and one padded segment.
  const std::vector<double> samples = test::Noise((1 << 19) + 777, 2.0, 3);
  const test::ReadOnlySamples source(samples);
  for (const Selection selection : {Selection{0, (1 << 19) + 776}, Selection{10, 200009}}) {
    SCOPED_TRACE(selection.count());
    Spectrum first;
    for (const unsigned threads : {1u, 4u, 7u}) {
      Spectrum spectrum;
      FileError error;
      ASSERT_TRUE(ComputeSpectrum(source, SampleClock{1, 0}, selection,
                                  SpectrumSettings{SpectrumWindow::kHann, 1 << 18, threads},
                                  spectrum, error));
      if (first.levels.empty()) {
        first = spectrum;
        continue;
      }
      EXPECT_EQ(spectrum.levels, first.levels);
      EXPECT_EQ(spectrum.peakBin, first.peakBin);
      EXPECT_EQ(spectrum.segments, first.segments);
    }
  }
  // A read that fails on one of the threads fails the spectrum with its error.
  const test::FailingSamples failing(samples, 300000);
  Spectrum spectrum;
  FileError error;
  EXPECT_FALSE(ComputeSpectrum(failing, SampleClock{1, 0}, WholeRecording(failing.count()),
                               SpectrumSettings{SpectrumWindow::kHann, 1 << 18, 4}, spectrum,
                               error));
  EXPECT_TRUE(IsFileError(error, kFileReadError));
}

}  // namespace
}  // namespace ktv
