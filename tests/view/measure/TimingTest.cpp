// Timing measurements against signals whose truth is built into them: periods, pulse
// widths and edges placed by construction, and signals that have none.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "tests/view/measure/MeasureFixtures.h"
#include "view/measure/SampleChunks.h"
#include "view/measure/Timing.h"

namespace ktv {
namespace {

constexpr SampleClock k50kHz{1, 0};

// A trapezoid: a ramp up over `rise` samples, `high` samples at 1 V, a ramp down over
// `fall`, `low` samples at 0 V.
std::vector<double> Trapezoid(std::size_t n, int rise, int high, int fall, int low, int shift) {
  const int period = rise + high + fall + low;
  std::vector<double> samples(n);
  for (std::size_t i = 0; i < n; ++i) {
    const int j =
        static_cast<int>((i + static_cast<std::size_t>(shift)) % static_cast<std::size_t>(period));
    samples[i] = j < rise                 ? static_cast<double>(j) / rise
                 : j < rise + high        ? 1.0
                 : j < rise + high + fall ? 1.0 - static_cast<double>(j - rise - high) / fall
                                          : 0.0;
  }
  return samples;
}

// The truth of a signal, in samples; nullopt where it has none.
struct Truth {
  std::optional<double> period;
  std::optional<double> positiveWidth;
  std::optional<double> riseTime;
  std::optional<double> fallTime;
  double tolerance;  // samples
};

struct TimingCase {
  const char* name;
  std::vector<double> samples;
  Truth truth;
};

TimingMeasurements Measure(const SampleSource& source, const Selection& selection,
                           const SampleClock& clock = k50kHz) {
  SelectionStatistics statistics;
  FileError error;
  EXPECT_TRUE(MeasureSelection(source, selection, statistics, error));
  TimingMeasurements timing;
  EXPECT_TRUE(MeasureTiming(source, clock, selection, statistics, timing, error));
  return timing;
}

void ExpectSamples(const Measured& measured, std::optional<double> truth, double tolerance,
                   const char* what) {
  SCOPED_TRACE(what);
  if (!truth) {
    EXPECT_FALSE(measured.value.has_value());
    EXPECT_FALSE(measured.reason.empty());
    return;
  }
  ASSERT_TRUE(measured.value.has_value()) << measured.reason;
  EXPECT_NEAR(*measured.value * 50000.0, *truth, tolerance);
}

std::vector<TimingCase> Cases() {
  const double sinePeriod = 997.3;
  const std::size_t n = 3 * kSampleChunk + 1001;  // crossings on both sides of chunk edges
  // From -0.8 to +0.8 of the amplitude (10 % to 90 % of the range) on a sine.
  const double sineEdge = 2.0 * std::asin(0.8) / (2.0 * std::numbers::pi) * sinePeriod;
  std::vector<double> noisySquare = test::Square(n, 1000, 250, -2.0, 3.0, 123);
  const std::vector<double> wobble = test::Noise(n, 0.05, 3);
  for (std::size_t i = 0; i < n; ++i) {
    noisySquare[i] += wobble[i];
  }
  // Noise on a slow edge crosses the mid level many times; the hysteresis makes it one.
  std::vector<double> noisyTrapezoid = Trapezoid(n, 100, 400, 50, 450, 0);
  const std::vector<double> jitter = test::Noise(n, 0.03, 5);
  for (std::size_t i = 0; i < n; ++i) {
    noisyTrapezoid[i] += jitter[i];
  }
  std::vector<double> spike(n, 0.5);
  spike[70000] = 6.0;
  return {
      {"sine",
       test::Sine(n, 5.0, 1.0 / sinePeriod, 1.0, 0.4),
       {sinePeriod, sinePeriod / 2, sineEdge, sineEdge, 0.01}},
      // A step between two samples: the truth is no time at all, read within one sample.
      {"square, 30 % duty", test::Square(n, 1000, 300, -1.0, 4.0), {1000.0, 300.0, 0.0, 0.0, 1.0}},
      {"square with noise", noisySquare, {1000.0, 250.0, 0.0, 0.0, 1.0}},
      // 10 % to 90 % of a 100-sample ramp is 80 samples, of a 50-sample one 40; the mid
      // level is crossed 50 samples into the rise and 25 into the fall.
      {"trapezoid", Trapezoid(n, 100, 400, 50, 450, 777), {1000.0, 475.0, 80.0, 40.0, 1.0}},
      // The noise widens the range by 6 %, and with it the 10 % to 90 % span.
      {"trapezoid with noise", noisyTrapezoid, {1000.0, 475.0, 84.8, 42.4, 2.0}},
      {"noise", test::Noise(n, 1.0), {}},
      {"dc", std::vector<double>(n, 2.5), {}},
      {"one-sample spike", spike, {}},
  };
}

TEST(Timing, MeasuresEverySignalWithinOneSampleOfItsTruthAndNothingFromNoise) {
  for (const TimingCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const test::ReadOnlySamples file(c.samples);
    const MemorySamples memory(c.samples.data(), static_cast<int64_t>(c.samples.size()));
    for (const SampleSource* source :
         {static_cast<const SampleSource*>(&file), static_cast<const SampleSource*>(&memory)}) {
      const TimingMeasurements t = Measure(*source, WholeRecording(source->count()));
      const double tolerance = c.truth.tolerance;
      ExpectSamples(t.period, c.truth.period, tolerance, "period");
      ExpectSamples(t.positiveWidth, c.truth.positiveWidth, tolerance, "positive width");
      ExpectSamples(t.riseTime, c.truth.riseTime, tolerance, "rise time");
      ExpectSamples(t.fallTime, c.truth.fallTime, tolerance, "fall time");
      if (c.truth.period) {
        ASSERT_TRUE(t.frequency.value && t.dutyCycle.value && t.negativeWidth.value);
        EXPECT_NEAR(*t.frequency.value, 50000.0 / *c.truth.period,
                    50000.0 / *c.truth.period * 1e-4);
        EXPECT_NEAR(*t.negativeWidth.value * 50000.0, *c.truth.period - *c.truth.positiveWidth,
                    tolerance);
        EXPECT_NEAR(*t.dutyCycle.value, *c.truth.positiveWidth / *c.truth.period,
                    tolerance / *c.truth.period);
        // Whole periods between the first crossing and the last: n / period less one, give
        // or take one.
        EXPECT_NEAR(*t.periods.value, static_cast<double>(c.samples.size()) / *c.truth.period - 1.0,
                    1.0);
        EXPECT_GE(*t.rises.value, *t.periods.value - 1);
      } else {
        EXPECT_FALSE(t.frequency.value || t.dutyCycle.value || t.negativeWidth.value ||
                     t.periods.value || t.rises.value || t.falls.value);
        EXPECT_EQ(MakeTimingTexts(t).frequency, kNotMeasured);
      }
    }
  }
}

TEST(Timing, TheTextsOfASquareWave) {
  // Starts high: eleven falling crossings and ten rising ones in 10,500 samples.
  const std::vector<double> samples = test::Square(10500, 1000, 300, -1.0, 4.0);
  const MemorySamples source(samples.data(), 10500);
  const TimingMeasurements t = Measure(source, SelectionBetween(10500, 0, 10500));
  const TimingTexts texts = MakeTimingTexts(t);
  EXPECT_EQ(texts.level, "1.50000 V");
  EXPECT_EQ(texts.periods, "10");
  EXPECT_EQ(texts.frequency, "50.0000 Hz");
  EXPECT_EQ(texts.period, "20.0000 mS");
  EXPECT_EQ(texts.positiveWidth, "6.00000 mS");
  EXPECT_EQ(texts.negativeWidth, "14.0000 mS");
  EXPECT_EQ(texts.dutyCycle, "30.0000 %");
  // A step read between two samples: 80 % of one 20 us period.
  EXPECT_EQ(texts.riseTime, "16.0000 uS");
  EXPECT_EQ(texts.rises, "10");
  EXPECT_EQ(texts.fallTime, "16.0000 uS");
  EXPECT_EQ(texts.falls, "11");
}

TEST(Timing, WhatCannotBeMeasuredSaysWhy) {
  const std::vector<double> square = test::Square(5000, 1000, 500, 0.0, 1.0);
  const MemorySamples source(square.data(), 5000);
  struct Case {
    const char* name;
    Selection selection;
    SampleClock clock;
    const char* reason;  // of the frequency
  } cases[] = {
      {"nothing selected", Selection{}, k50kHz, "nothing is selected"},
      {"one sample", Selection{10, 10}, k50kHz, "nothing is selected"},
      {"one edge", Selection{900, 1100}, k50kHz, "fewer than two crossings of the mid level"},
      {"flat", Selection{0, 400}, k50kHz, "the selection is flat"},
      {"edge clock", Selection{0, 4999}, SampleClock{-1, 0}, "an edge clock has no time axis"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TimingMeasurements t = Measure(source, c.selection, c.clock);
    EXPECT_FALSE(t.frequency.value.has_value());
    if (std::string(c.name) != "one sample") {
      EXPECT_NE(t.frequency.reason.find(c.reason), std::string::npos) << t.frequency.reason;
    }
    EXPECT_FALSE(t.period.value || t.positiveWidth.value || t.riseTime.value);
  }
  // An edge clock keeps the counts.
  const TimingMeasurements edge = Measure(source, Selection{0, 4999}, SampleClock{-2, 0});
  ASSERT_TRUE(edge.periods.value && edge.rises.value && edge.falls.value);
  EXPECT_EQ(*edge.periods.value, 4.0);
  EXPECT_EQ(MakeTimingTexts(edge).periods, "4");
  EXPECT_EQ(MakeTimingTexts(edge).dutyCycle, kNotMeasured);
}

TEST(Timing, AReadThatFailsIsTheFailure) {
  const std::vector<double> samples = test::Square(200000, 1000, 500, 0.0, 1.0);
  const test::FailingSamples source(samples, 100000);
  SelectionStatistics statistics;
  statistics.count = 200000;
  statistics.maximum = 1.0;
  TimingMeasurements timing;
  FileError error;
  EXPECT_FALSE(MeasureTiming(source, k50kHz, WholeRecording(200000), statistics, timing, error));
  EXPECT_TRUE(IsFileError(error, kFileReadError));
  // Cancelled, from memory or from a file: a failure that says so, never a result.
  const MemorySamples memory(samples.data(), 200000);
  const test::ReadOnlySamples file(samples);
  for (const SampleSource* cancelled : {static_cast<const SampleSource*>(&memory),
                                        static_cast<const SampleSource*>(&file)}) {
    std::atomic<bool> cancel{true};
    FileError stopped;
    EXPECT_FALSE(MeasureTiming(*cancelled, k50kHz, WholeRecording(200000), statistics, timing,
                               stopped, &cancel));
    EXPECT_STREQ(stopped.detail, kMeasureCancelled);
    cancel = false;
    EXPECT_TRUE(MeasureTiming(*cancelled, k50kHz, WholeRecording(200000), statistics, timing,
                              stopped, &cancel));
    EXPECT_EQ(MakeTimingTexts(timing).frequency, "50.0000 Hz");
  }
}

}  // namespace
}  // namespace ktv
