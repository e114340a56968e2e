// The selection's summary against an independent reference: long double two passes over
// the same samples, texts made by printf.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/view/measure/MeasureFixtures.h"
#include "view/measure/SampleChunks.h"
#include "view/measure/SelectionStatistics.h"

namespace ktv {
namespace {

using test::PrintfVolts;

// Measures a selection's mean, deviation and extremes and holds them against a plain two-pass
// computation in long double. SelectionBetween turns two cursor positions into an inclusive range,
// MeasureSelection summarises its samples, and SelectionTexts formats the result. The tests go
// from built signals, read both as a file and from memory, to an index that spares reads, to
// moments merged from pieces, and last to empty, out-of-range and failing input. ReferenceOf fills
// this struct with the expected values.
struct Reference {
  long double mean = 0;
  long double deviation = 0;
  double maximum = 0;
  double minimum = 0;
};

// First and last are both included and must lie in range with first <= last: the extremes start
// from the sample at first, so an empty range has no answer here.
Reference ReferenceOf(const std::vector<double>& samples, int64_t first, int64_t last) {
  Reference r;
  long double sum = 0;
  r.maximum = samples[static_cast<std::size_t>(first)];
  r.minimum = r.maximum;
  for (int64_t i = first; i <= last; ++i) {
    const double v = samples[static_cast<std::size_t>(i)];
    sum += v;
    r.maximum = std::max(r.maximum, v);
    r.minimum = std::min(r.minimum, v);
  }
  const long double n = static_cast<long double>(last - first + 1);
  r.mean = sum / n;
  long double squares = 0;
  for (int64_t i = first; i <= last; ++i) {
    const long double d = samples[static_cast<std::size_t>(i)] - r.mean;
    squares += d * d;
  }
  // Divides by n - 1, which for a single sample would be 0 / 0, so that case is given 0. Samples 1
  // and 3 have mean 2 and squares 2, so the deviation is sqrt(2 / 1) = 1.41421.
  r.deviation = n > 1 ? std::sqrt(squares / (n - 1)) : 0;
  return r;
}

struct SignalCase {
  const char* name;
  std::vector<double> samples;
  int64_t a;  // cursor positions, in either order
  int64_t b;
};

// The signals aim at places where sums or extremes easily go wrong: chunk borders, cursors in
// reverse order, a single sample, a high level. The bounds are cursor positions, so whole is
// allowed and stands for the last sample.
std::vector<SignalCase> Signals() {
  const std::size_t n = 3 * kSampleChunk + 17;  // several chunks and a ragged end
  std::vector<double> spike(n, -0.25);
  spike[kSampleChunk] = 9.5;  // on the first sample of a chunk
  std::vector<double> ramp(n);
  for (std::size_t i = 0; i < n; ++i) {
    ramp[i] = -10.0 + 20.0 * static_cast<double>(i) / static_cast<double>(n);
  }
  // A large level with a tiny deviation: squares that a plain double sum loses.
  std::vector<double> nearlyFlat(n);
  for (std::size_t i = 0; i < n; ++i) {
    nearlyFlat[i] = 1000.0 + (i % 2 ? 0.00003 : -0.00003);
  }
  const auto whole = static_cast<int64_t>(n);
  return {
      {"dc", std::vector<double>(n, 1.234567), 0, whole},
      {"sine", test::Sine(n, 5.0, 1.0 / 997.0, 0.3), 12345, 150001},
      {"square with a 30 % duty", test::Square(n, 1000, 300, -1.0, 4.0), 1, whole - 1},
      {"ramp", ramp, whole, 0},
      {"noise", test::Noise(n, 0.02), 65535, 131072},
      {"spike at a chunk edge", spike, 3, whole},
      {"spike outside the selection", spike, 0, static_cast<int64_t>(kSampleChunk) - 1},
      {"one sample", test::Sine(n, 5.0, 0.01), 777, 777},
      {"large level, tiny deviation", nearlyFlat, 0, whole},
  };
}

TEST(SelectionStatistics, EqualsTheReferenceAtThePrintedDigitForEverySignal) {
  for (const SignalCase& c : Signals()) {
    SCOPED_TRACE(c.name);
    const Selection selection = SelectionBetween(c.a, c.b, static_cast<int64_t>(c.samples.size()));
    const Reference r = ReferenceOf(c.samples, selection.first, selection.last);
    const test::ReadOnlySamples file(c.samples);
    const MemorySamples memory(c.samples.data(), static_cast<int64_t>(c.samples.size()));
    for (const SampleSource* source :
         {static_cast<const SampleSource*>(&file), static_cast<const SampleSource*>(&memory)}) {
      SelectionStatistics statistics;
      FileError error;
      ASSERT_TRUE(MeasureSelection(*source, selection, statistics, error));
      EXPECT_EQ(statistics.count, selection.last - selection.first + 1);
      const SummaryTexts texts = SelectionTexts(statistics);
      EXPECT_EQ(texts.dcAverage, PrintfVolts(static_cast<double>(r.mean)));
      EXPECT_EQ(texts.acRms, PrintfVolts(static_cast<double>(r.deviation)));
      EXPECT_EQ(texts.maximum, PrintfVolts(r.maximum));
      EXPECT_EQ(texts.minimum, PrintfVolts(r.minimum));
      EXPECT_EQ(texts.peakToPeak, PrintfVolts(r.maximum - r.minimum));
      // Closer than the text shows: the sums lose nothing a long double keeps.
      EXPECT_NEAR(statistics.mean, static_cast<double>(r.mean),
                  1e-12 * std::fabs(c.samples[0]) + 1e-15);
      EXPECT_NEAR(statistics.deviation, static_cast<double>(r.deviation),
                  1e-9 * static_cast<double>(r.deviation) + 1e-12);
    }
    EXPECT_GT(file.reads.load(), 0);
  }
}

TEST(SelectionStatistics, WholeBlocksComeFromTheIndexAndTheEdgesFromTheSamples) {
  constexpr auto kBlock = static_cast<int64_t>(SampleIndex::kMomentsBlock);
  const auto n = static_cast<std::size_t>(5 * kBlock + 123);
  std::vector<double> samples = test::Noise(n, 4.0, 21);
  const std::vector<double> tone = test::Sine(n, 3.0, 1.0 / 4099.0, 1000.0);
  for (std::size_t i = 0; i < n; ++i) {
    samples[i] += tone[i];
  }
  // Set before the index is built, since the index must see the same samples as the file. Tone and
  // noise stay within 7 V of 1000 V, so 1020 V is the maximum of any selection that holds it.
  samples[static_cast<std::size_t>(2 * kBlock)] = 1020.0;  // a spike on a block's first sample
  SampleIndex index;
  index.Append(samples.data(), n);
  const auto whole = static_cast<int64_t>(n);
  const struct {
    const char* name;
    Selection selection;
    // An upper limit, 0 where the index must answer alone. The ragged case takes the last sample
    // of block 0 and the first two of block 4, hence 3. The first case allows none either, so the
    // index must also answer for its part-filled last block.
    int64_t mostRead;  // samples the edges may take
  } cases[] = {
      {"everything", Selection{0, whole - 1}, 0},
      {"whole blocks", Selection{kBlock, 3 * kBlock - 1}, 0},
      {"ragged both ends", Selection{kBlock - 1, 4 * kBlock + 1}, 3},
      {"from the spike", Selection{2 * kBlock, whole - 2}, 2 * kBlock},
      {"inside one block", Selection{kBlock + 10, 2 * kBlock - 10}, kBlock},
      {"one sample", Selection{2 * kBlock, 2 * kBlock}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Reference r = ReferenceOf(samples, c.selection.first, c.selection.last);
    const test::ReadOnlySamples file(samples);
    SelectionStatistics indexed;
    FileError error;
    ASSERT_TRUE(MeasureSelection(file, &index, c.selection, indexed, error));
    EXPECT_LE(file.samplesRead.load(), c.mostRead);
    EXPECT_EQ(indexed.count, c.selection.count());
    const SummaryTexts texts = SelectionTexts(indexed);
    EXPECT_EQ(texts.dcAverage, PrintfVolts(static_cast<double>(r.mean)));
    EXPECT_EQ(texts.acRms, PrintfVolts(static_cast<double>(r.deviation)));
    EXPECT_EQ(texts.maximum, PrintfVolts(r.maximum));
    EXPECT_EQ(texts.minimum, PrintfVolts(r.minimum));
    // Near 1000 V neighbouring doubles lie about 1.1e-13 apart, so 1e-12 leaves room for fewer
    // than nine steps of rounding.
    EXPECT_NEAR(indexed.mean, static_cast<double>(r.mean), 1e-12);
    EXPECT_NEAR(indexed.deviation, static_cast<double>(r.deviation), 1e-12);
  }
  // An index of fewer samples than the selection reaches is not one of this source.
  SampleIndex shorter;
  shorter.Append(samples.data(), 2 * static_cast<std::size_t>(kBlock));
  const test::ReadOnlySamples file(samples);
  SelectionStatistics statistics;
  FileError error;
  ASSERT_TRUE(MeasureSelection(file, &shorter, WholeRecording(whole), statistics, error));
  // The index covers only two blocks and is set aside entirely, not used for the part it has: the
  // whole count comes from the source.
  EXPECT_EQ(file.samplesRead.load(), whole);
  EXPECT_EQ(statistics.count, whole);
}

TEST(SelectionStatistics, PiecesMergedInAnyOrderGiveTheWhole) {
  const std::vector<double> samples = test::Noise(10000, 3.0, 7);
  const MemorySamples source(samples.data(), 10000);
  FileError error;
  SampleMoments whole;
  ASSERT_TRUE(SelectionMoments(source, nullptr, Selection{0, 9999}, whole, error));
  for (const int64_t cut : {1, 4095, 4096, 9999}) {
    SCOPED_TRACE(cut);
    SampleMoments left;
    SampleMoments right;
    ASSERT_TRUE(SelectionMoments(source, nullptr, Selection{0, cut - 1}, left, error));
    ASSERT_TRUE(SelectionMoments(source, nullptr, Selection{cut, 9999}, right, error));
    // The later piece takes in the earlier one, so Merge cannot count on pieces arriving in order.
    SampleMoments merged = right;
    merged.Merge(left);
    double results[2][4];
    ASSERT_TRUE(MomentsResult(whole, results[0][0], results[0][1], results[0][2], results[0][3]));
    ASSERT_TRUE(MomentsResult(merged, results[1][0], results[1][1], results[1][2], results[1][3]));
    EXPECT_EQ(merged.count, 10000);
    // The first two results must be identical, while the last two may differ slightly, since
    // adding in another order can round differently.
    EXPECT_EQ(results[1][0], results[0][0]);
    EXPECT_EQ(results[1][1], results[0][1]);
    EXPECT_NEAR(results[1][2], results[0][2], 1e-16);
    EXPECT_NEAR(results[1][3], results[0][3], 1e-15);
  }
}

TEST(SelectionStatistics, OneSampleIsItsOwnSummaryAndNothingSelectedIsEmpty) {
  const std::vector<double> samples = {-0.0, 1.5, 2.0};
  const MemorySamples source(samples.data(), 3);
  FileError error;
  SelectionStatistics statistics;
  ASSERT_TRUE(MeasureSelection(source, SelectionBetween(1, 1, 3), statistics, error));
  const SummaryTexts one = SelectionTexts(statistics);
  EXPECT_EQ(one.dcAverage, "1.50000 V");
  EXPECT_EQ(one.acRms, "0.00000 V");
  EXPECT_EQ(one.peakToPeak, "0.00000 V");
  // The end position reads as the last sample, as the cursor's voltage does.
  ASSERT_TRUE(MeasureSelection(source, SelectionBetween(3, 3, 3), statistics, error));
  EXPECT_EQ(SelectionTexts(statistics).maximum, "2.00000 V");
  // The mean of one sample keeps the sign of its zero. A sum started at 0.0 would lose it, as 0.0
  // + -0.0 is 0.0.
  ASSERT_TRUE(MeasureSelection(source, SelectionBetween(0, 0, 3), statistics, error));
  EXPECT_EQ(SelectionTexts(statistics).dcAverage, "-0.00000 V");

  const MemorySamples none(nullptr, 0);
  ASSERT_TRUE(MeasureSelection(none, SelectionBetween(0, 5, 0), statistics, error));
  // The statistics object was used for the selections above, so a count of 0 also shows that
  // measuring nothing clears it.
  EXPECT_EQ(statistics.count, 0);
  const SummaryTexts empty = SelectionTexts(statistics);
  EXPECT_EQ(empty.dcAverage + empty.acRms + empty.maximum + empty.minimum + empty.peakToPeak, "");
}

TEST(SelectionStatistics, AReadThatFailsIsTheFailure) {
  const std::vector<double> samples(200000, 1.0);
  const test::FailingSamples source(samples, 150000);
  SelectionStatistics statistics;
  FileError error;
  EXPECT_FALSE(MeasureSelection(source, Selection{0, 199999}, statistics, error));
  EXPECT_TRUE(IsFileError(error, kFileReadError));
  EXPECT_EQ(statistics.count, 0);
  // A selection reaching past the recording is refused, not read out of bounds.
  const MemorySamples memory(samples.data(), 1000);
  error = {};
  // Last is inclusive, so 1000 is one past the final index, 999. The error was cleared first so
  // that the earlier failure cannot pass for this one.
  EXPECT_FALSE(MeasureSelection(memory, Selection{990, 1000}, statistics, error));
  EXPECT_TRUE(IsFileError(error, kFileReadError));
  // What the failed part held is not measured either.
  EXPECT_TRUE(MeasureSelection(source, Selection{0, 149999}, statistics, error));
  EXPECT_EQ(statistics.count, 150000);
}

}  // namespace
}  // namespace ktv
