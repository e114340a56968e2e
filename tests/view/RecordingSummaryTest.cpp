#include "view/RecordingSummary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/view/measure/MeasureFixtures.h"
#include "view/RunningStatistics.h"
#include "view/SampleIndex.h"

namespace ktv {
namespace {

using test::FailingSamples;
using test::ReadOnlySamples;

SummaryTexts TextsOf(double maximum, double minimum, double mean, double deviation) {
  SummaryTexts texts;
  FormatSummaryTexts(maximum, minimum, mean, deviation, texts);
  return texts;
}

void ExpectSameTexts(const SummaryTexts& want, const SummaryTexts& got) {
  EXPECT_EQ(got.dcAverage, want.dcAverage);
  EXPECT_EQ(got.acRms, want.acRms);
  EXPECT_EQ(got.maximum, want.maximum);
  EXPECT_EQ(got.minimum, want.minimum);
  EXPECT_EQ(got.peakToPeak, want.peakToPeak);
}

// Up to a million samples the summary is the two passes themselves, bit for bit, however
// the samples are reached and whether or not an index is at hand, and also when they come
// in pieces.
TEST(RecordingSummaryTest, UpToAMillionSamplesItIsTheTwoPasses) {
  std::mt19937 rng(12);
  for (const std::size_t count :
       {std::size_t{1}, std::size_t{2}, std::size_t{1000}, std::size_t{1'000'000}}) {
    SCOPED_TRACE(count);
    std::vector<double> samples(count);
    std::normal_distribution<double> noise(1000.0, 0.37);
    for (double& v : samples) {
      v = noise(rng);
    }
    double want[4];
    ASSERT_TRUE(ComputeStatistics(samples.data(), static_cast<uint32_t>(count), want[0], want[1],
                                  want[2], want[3]));
    SampleIndex index;
    index.Append(samples.data(), count);
    const MemorySamples memory(samples.data(), static_cast<int64_t>(count));
    const ReadOnlySamples file(samples);
    for (const SampleSource* source :
         {static_cast<const SampleSource*>(&memory), static_cast<const SampleSource*>(&file)}) {
      for (const SampleIndex* withIndex :
           {static_cast<const SampleIndex*>(&index), static_cast<const SampleIndex*>(nullptr)}) {
        RecordingStatistics got;
        FileError error;
        ASSERT_TRUE(SummarizeRecording(*source, count, withIndex, got, error));
        EXPECT_EQ(got.count, count);
        EXPECT_EQ(got.maximum, want[0]);
        EXPECT_EQ(got.minimum, want[1]);
        EXPECT_EQ(got.mean, want[2]);
        EXPECT_EQ(got.deviation, want[3]);
      }
    }
    RunningStatistics pieces;
    for (std::size_t at = 0; at < count;) {
      const std::size_t n = std::min<std::size_t>(count - at, 1 + rng() % 300000);
      pieces.Add(samples.data() + at, n);
      at += n;
    }
    double got[4];
    ASSERT_TRUE(pieces.Result(got[0], got[1], got[2], got[3]));
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(got[k], want[k]) << k;
    }
  }
}

// The exact summary of samples 2^23 + k / 2^20 with small integers k: integer sums give the
// mean and the variance as exact fractions, and their %.5f texts exactly.
struct ExactReference {
  SummaryTexts texts;
  bool meanOffATie = false;

  explicit ExactReference(const std::vector<int32_t>& k) {
    const auto n = static_cast<__int128>(k.size());
    __int128 sum = 0;
    __int128 squares = 0;
    int32_t high = k[0];
    int32_t low = k[0];
    for (const int32_t v : k) {
      sum += v;
      squares += static_cast<__int128>(v) * v;
      high = std::max(high, v);
      low = std::min(low, v);
    }
    const __int128 scale = __int128{1} << 20;
    const __int128 offset = __int128{1} << 23;
    // mean = offset + sum / (n * 2^20), to 5 decimals, a half up; far enough from a half
    // that the double nearest the mean rounds the same way.
    texts.dcAverage = Decimal(offset * n * scale + sum, n * scale) + " V";
    const __int128 rest = (offset * n * scale + sum) * 100000 % (n * scale);
    meanOffATie = rest * 1000 < 499 * n * scale || rest * 1000 > 501 * n * scale;
    // variance = (n * squares - sum^2) / (n (n - 1) 2^40); the deviation's 5 decimals are
    // the integer m nearest sqrt(variance) * 10^5: (2m - 1)^2 den <= 4 num 10^10 < (2m + 1)^2 den.
    const __int128 num = n * squares - sum * sum;
    const __int128 den = n * (n - 1) * scale * scale;
    const __int128 target = 4 * num * 10'000'000'000;
    auto m = static_cast<__int128>(
        std::sqrt(static_cast<double>(num) / static_cast<double>(den)) * 1e5 + 0.5);
    while (m > 0 && (2 * m - 1) * (2 * m - 1) * den > target) {
      --m;
    }
    while ((2 * m + 1) * (2 * m + 1) * den <= target) {
      ++m;
    }
    texts.acRms = Decimal(m, 100000) + " V";
    texts.maximum = Decimal(offset * scale + high, scale) + " V";
    texts.minimum = Decimal(offset * scale + low, scale) + " V";
    texts.peakToPeak = Decimal(static_cast<__int128>(high) - low, scale) + " V";
  }

  // num / den >= 0 rounded to 5 decimals.
  static std::string Decimal(__int128 num, __int128 den) {
    const __int128 scaled = (num * 100000 * 2 + den) / (2 * den);
    std::string digits = std::to_string(static_cast<long long>(scaled / 100000));
    std::string fraction = std::to_string(static_cast<long long>(scaled % 100000));
    return digits + "." + std::string(5 - fraction.size(), '0') + fraction;
  }
};

// Beyond a million samples, from the moments: with an offset of 2^23 V and a spread of a
// few mV, where summing the squares in plain doubles loses the spread altogether, every
// text equals the exact one, from the index, from an index behind the recording, from the
// samples alone, and from the same samples in pieces as a stream.
TEST(RecordingSummaryTest, BeyondAMillionItIsExactAtThePrintedDigit) {
  std::mt19937 rng(77);
  std::uniform_int_distribution<int32_t> spread(-4000, 4000);
  const std::size_t count = 1'200'007;
  std::vector<int32_t> k(count);
  std::vector<double> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    // The last stretch stands higher: a summary that misses it is seen to.
    k[i] = spread(rng) + static_cast<int32_t>(i % 1000) + (i >= 1'100'000 ? 300000 : 0);
    samples[i] = 8388608.0 + k[i] / 1048576.0;
  }
  const ExactReference exact(k);
  ASSERT_TRUE(exact.meanOffATie);
  SampleIndex whole;
  whole.Append(samples.data(), count);
  SampleIndex behind;
  behind.Append(samples.data(), 700'001);
  const MemorySamples memory(samples.data(), static_cast<int64_t>(count));
  const ReadOnlySamples file(samples);
  for (const SampleSource* source :
       {static_cast<const SampleSource*>(&memory), static_cast<const SampleSource*>(&file)}) {
    for (const SampleIndex* index :
         {static_cast<const SampleIndex*>(&whole), static_cast<const SampleIndex*>(&behind),
          static_cast<const SampleIndex*>(nullptr)}) {
      RecordingStatistics statistics;
      FileError error;
      ASSERT_TRUE(SummarizeRecording(*source, count, index, statistics, error));
      EXPECT_EQ(statistics.count, count);
      ExpectSameTexts(exact.texts, RecordingSummaryTexts(statistics));
    }
  }
  RunningStatistics stream;
  for (std::size_t at = 0; at < count; at += 65000) {
    stream.Add(samples.data() + at, std::min<std::size_t>(65000, count - at));
  }
  SummaryTexts streamed;
  ASSERT_TRUE(stream.Texts(streamed));
  ExpectSameTexts(exact.texts, streamed);

  // The plain sums the two passes use fail here, which is why the moments are kept.
  double sum = 0.0;
  double squares = 0.0;
  for (const double v : samples) {
    sum += v;
    squares += v * v;
  }
  const double n = static_cast<double>(count);
  const double plain = std::sqrt(std::max(0.0, (squares - sum * sum / n) / (n - 1)));
  EXPECT_NE(TextsOf(0, 0, 0, plain).acRms, exact.texts.acRms);
}

// A file cut short while open fails the summary with the read's error, on either side of a
// million samples.
TEST(RecordingSummaryTest, AFailedReadFailsTheSummary) {
  const std::vector<double> samples(1'100'000, 2.5);
  SampleIndex index;
  index.Append(samples.data(), 1'000'000);
  for (const uint64_t count : {uint64_t{1000}, uint64_t{1'100'000}}) {
    const FailingSamples cut(samples, 999);
    RecordingStatistics statistics;
    FileError error;
    EXPECT_FALSE(SummarizeRecording(cut, count, &index, statistics, error)) << count;
    EXPECT_TRUE(IsFileError(error, kFileReadError));
    EXPECT_EQ(statistics.count, 0u);
  }
  RecordingStatistics none;
  FileError error;
  EXPECT_TRUE(SummarizeRecording(FailingSamples(samples, 0), 0, nullptr, none, error));
  EXPECT_EQ(RecordingSummaryTexts(none).dcAverage, "");
}

}  // namespace
}  // namespace ktv
