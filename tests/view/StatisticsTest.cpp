/*
 * Checks the figures computed over a block of samples and the texts made from them, then the time
 * and voltage shown at a cursor. Numeric results come from ComputeStatistics, and MakeSummaryTexts
 * turns the same quantities into volts with five decimals. Outputs are filled with marker values
 * before calls that should fail, so a stray write shows up. A cursor position may equal the sample
 * count, which means the end of the recording and reads the last sample's voltage.
 */
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "tests/view/measure/MeasureFixtures.h"

#include "view/CursorReadout.h"
#include "view/Statistics.h"

namespace ktv {
namespace {

TEST(StatisticsTest, EmptyInputWritesNothing) {
  double maximum = 7, minimum = 7, mean = 7, deviation = 7;
  EXPECT_FALSE(ComputeStatistics(nullptr, 0, maximum, minimum, mean, deviation));
  // Four untouched sevens add up to 28.
  EXPECT_EQ(maximum + minimum + mean + deviation, 28);
  SummaryTexts texts;
  EXPECT_FALSE(MakeSummaryTexts(nullptr, 0, texts));
  EXPECT_EQ(texts.dcAverage, "");
}

TEST(StatisticsTest, Summaries) {
  // The deviation divides by n - 1, not n. For the eight values the mean is 40 / 8 = 5 and the
  // squared distances add up to 32, giving sqrt(32 / 7). A single value has no spread and yields 0
  // rather than 0 / 0.
  const struct {
    std::vector<double> values;
    double maximum, minimum, mean, deviation;
  } cases[] = {
      {{1.5}, 1.5, 1.5, 1.5, 0.0},
      {{0.0, 2.0}, 2.0, 0.0, 1.0, std::sqrt(2.0)},
      {{-3.0, -3.0, -3.0, -3.0}, -3.0, -3.0, -3.0, 0.0},
      {{2.0, 4.0, 4.0, 4.0, 5.0, 5.0, 7.0, 9.0}, 9.0, 2.0, 5.0, std::sqrt(32.0 / 7.0)},
      {{-11.5, 11.5, -0.25}, 11.5, -11.5, -0.25 / 3.0, 11.50090576},
  };
  for (const auto& c : cases) {
    double maximum = 0, minimum = 0, mean = 0, deviation = 0;
    ASSERT_TRUE(ComputeStatistics(c.values.data(), static_cast<uint32_t>(c.values.size()), maximum,
                                  minimum, mean, deviation));
    // Maximum and minimum are samples themselves and must match exactly; mean and deviation are
    // calculated, so they get a tolerance.
    EXPECT_EQ(maximum, c.maximum);
    EXPECT_EQ(minimum, c.minimum);
    EXPECT_DOUBLE_EQ(mean, c.mean);
    EXPECT_NEAR(deviation, c.deviation, 1e-8);
  }
}

// One sample is its own maximum, minimum and mean to the bit, even where a comparison or a
// sum would change it (NaN, -0).
TEST(StatisticsTest, OneSampleIsItsOwnSummary) {
  const double values[] = {1.5,
                           -0.0,
                           std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::denorm_min()};
  // Comparing bit patterns is needed because NaN never equals itself and -0.0 equals 0.0, so an
  // ordinary comparison would fail on the one and miss a change in the other.
  const auto bits = [](double v) { return std::bit_cast<uint64_t>(v); };
  for (const double value : values) {
    SCOPED_TRACE(value);
    double maximum = 7, minimum = 7, mean = 7, deviation = 7;
    ASSERT_TRUE(ComputeStatistics(&value, 1, maximum, minimum, mean, deviation));
    EXPECT_EQ(bits(maximum), bits(value));
    EXPECT_EQ(bits(minimum), bits(value));
    EXPECT_EQ(bits(mean), bits(value));
    // The deviation is a positive zero even for NaN and the infinities, where subtracting the mean
    // from the sample would give NaN.
    EXPECT_EQ(bits(deviation), bits(0.0));
  }
  SummaryTexts texts;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  ASSERT_TRUE(MakeSummaryTexts(&nan, 1, texts));
  // The expected text comes from the formatter itself, so the test does not depend on how NaN is
  // spelled.
  EXPECT_EQ(texts.maximum, FormatVolts(nan));
  EXPECT_EQ(texts.minimum, FormatVolts(nan));
  EXPECT_EQ(texts.peakToPeak, FormatVolts(nan));
  EXPECT_EQ(texts.acRms, "0.00000 V");
}

TEST(StatisticsTest, ConstantRecordingHasNoDeviation) {
  // -2.75 and its running sums are exact in binary, so the mean is exact and the deviation can be
  // compared with zero without a tolerance.
  const std::vector<double> exact(1000, -2.75);
  double maximum, minimum, mean, deviation;
  ASSERT_TRUE(ComputeStatistics(exact.data(), 1000, maximum, minimum, mean, deviation));
  EXPECT_EQ(deviation, 0.0);
  // 0.1 has no exact sum, so the mean is a hair off and so is the deviation;
  // the readout still shows zero.
  const std::vector<double> inexact(1000, 0.1);
  SummaryTexts texts;
  ASSERT_TRUE(MakeSummaryTexts(inexact.data(), 1000, texts));
  EXPECT_EQ(texts.acRms, "0.00000 V");
  EXPECT_EQ(texts.peakToPeak, "0.00000 V");
}

TEST(StatisticsTest, SummaryTexts) {
  SummaryTexts one;
  const double single = 1.5;
  ASSERT_TRUE(MakeSummaryTexts(&single, 1, one));
  EXPECT_EQ(one.dcAverage, "1.50000 V");
  EXPECT_EQ(one.acRms, "0.00000 V");
  EXPECT_EQ(one.maximum, "1.50000 V");
  EXPECT_EQ(one.minimum, "1.50000 V");
  EXPECT_EQ(one.peakToPeak, "0.00000 V");

  SummaryTexts two;
  // The mean is -1 and both squared distances are 1, so the AC value is sqrt(2 / 1) = 1.41421;
  // dividing by n would have shown 1.00000.
  const double pair[] = {0.0, -2.0};
  ASSERT_TRUE(MakeSummaryTexts(pair, 2, two));
  EXPECT_EQ(two.dcAverage, "-1.00000 V");
  EXPECT_EQ(two.acRms, "1.41421 V");
  EXPECT_EQ(two.maximum, "0.00000 V");
  EXPECT_EQ(two.minimum, "-2.00000 V");
  EXPECT_EQ(two.peakToPeak, "2.00000 V");
}

TEST(CursorReadoutTest, TimeOnlyForAnInternalClock) {
  std::string text = "kept";
  // A negative divider gives no time: the call returns false and must leave the caller's text
  // alone.
  EXPECT_FALSE(CursorTimeText(-1, 10000, 5, text));
  EXPECT_EQ(text, "kept");
  // With divider 1 a sample lasts 20 microseconds, so position 1 reads 0.02 and position 10000,
  // the end of the recording, reads 200.
  ASSERT_TRUE(CursorTimeText(1, 10000, 1, text));
  EXPECT_EQ(text, "0.02 mS");
  ASSERT_TRUE(CursorTimeText(1, 10000, 10000, text));
  EXPECT_EQ(text, "200 mS");
}

TEST(CursorReadoutTest, VoltageAtTheEndIsTheLastSample) {
  const double samples[] = {0.125, -3.333333};
  EXPECT_EQ(CursorVoltageText(samples, 2, 0), "0.12500 V");
  // Position 2 is one past the last index and falls back to sample 1, rounded to five decimals.
  EXPECT_EQ(CursorVoltageText(samples, 2, 2), "-3.33333 V");
}

// Read from the recording itself, the readout is the exact sample there, the last one at
// the end position; a sample that cannot be read leaves the text as it was.
TEST(CursorReadoutTest, VoltageIsTheSampleReadFromTheRecording) {
  std::vector<double> samples(70000);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // Each sample differs from its neighbours by 0.0001 V, which five decimals can show, so
    // reading one position off would change the text.
    samples[i] = static_cast<double>(i) * 1e-4 - 3.0;
  }
  const test::ReadOnlySamples file(samples);
  std::string text;
  FileError error;
  // Covers both ends, a position just past 2^16, and the end position 70000, which must read the
  // same sample as 69999.
  for (const uint64_t at : {uint64_t{0}, uint64_t{65537}, uint64_t{69999}, uint64_t{70000}}) {
    ASSERT_TRUE(CursorVoltageText(file, samples.size(), at, text, error)) << at;
    EXPECT_EQ(text, test::PrintfVolts(samples[std::min<uint64_t>(at, 69999)])) << at;
  }
  // The recording still claims 70000 samples, so position 65000 is in range and the failure comes
  // from the read, not from a range check.
  const test::FailingSamples cut(samples, 60000);
  text = "kept";
  EXPECT_FALSE(CursorVoltageText(cut, samples.size(), 65000, text, error));
  EXPECT_EQ(text, "kept");
  EXPECT_TRUE(IsFileError(error, kFileReadError));
}

}  // namespace
}  // namespace ktv
