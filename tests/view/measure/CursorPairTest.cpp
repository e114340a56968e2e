// The pair of cursors: differences as the readouts show them, for every kind of clock.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/view/measure/MeasureFixtures.h"
#include "view/measure/CursorPair.h"
#include "view/measure/MeasureText.h"

namespace ktv {
namespace {

// Checks the readouts of the two cursors against fixed texts. MeasureCursorPair reads the voltages
// at A and B into a pair, and MakeCursorPairTexts turns that pair, a clock and the recording's
// length into texts. The table covers both orders of the cursors, the end position, and clocks
// with and without a time axis. Later tests take a failed read, an empty recording and the number
// formatting by itself.
TEST(CursorPair, ReadsTheDifferencesForEveryClock) {
  std::vector<double> samples(441000);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // A sawtooth that climbs 0.001 V a sample from -0.25 V and starts again every 1000 samples, so
    // a voltage shows which sample was read: 50 gives -0.20000 V, 2999 gives 0.74900 V.
    samples[i] = static_cast<double>(i % 1000) * 0.001 - 0.25;
  }
  const test::ReadOnlySamples source(samples);
  struct Case {
    const char* name;
    SampleClock clock;
    int64_t count;  // the recording's length, which picks the time unit
    int64_t a;
    int64_t b;
    CursorPairTexts texts;
  } cases[] = {
      // 10,000 samples at 50 kHz last 200 mS: every time reads in mS.
      {"50 kHz, B after A",
       {1, 0},
       10000,
       0,
       50,
       {"1 mS", "-0.20000 V", "1 mS", "0.05000 V", "1000.00 Hz", "", "51"}},
      {"50 kHz, B before A",
       {1, 0},
       10000,
       150,
       100,
       {"2 mS", "-0.15000 V", "-1 mS", "-0.05000 V", "-1000.00 Hz", "", "51"}},
      {"A on B",
       {1, 0},
       10000,
       7,
       7,
       {"0.14 mS", "-0.24300 V", "0 mS", "0.00000 V", kNotMeasured,
        "A and B are at the same position", "1"}},
      // The end position reads the last sample, as the cursor does.
      {"1 kHz to the end",
       {50, 0},
       3000,
       2999,
       3000,
       {"3 S", "0.74900 V", "0.001 S", "0.00000 V", "1000.00 Hz", "", "2"}},
      {"divider 3 (16.6667 kHz)",
       {3, 0},
       10000,
       0,
       7,
       {"0.42 mS", "-0.24300 V", "0.42 mS", "0.00700 V", "2380.95 Hz", "", "8"}},
      // A file's own rate: 44.1 kHz, each time to the nearest nanosecond (22675.7 ns a
      // sample, 45351.5 ns for two).
      {"44.1 kHz",
       {0, 44100},
       441000,
       1,
       2,
       {"0.000045351 S", "-0.24800 V", "0.000022676 S", "0.00100 V", "44100.0 Hz", "", "2"}},
      {"edge clock",
       {-1, 0},
       10000,
       10,
       7,
       {"", "-0.24300 V", "-3 samples", "-0.00300 V", kNotMeasured,
        "an edge clock has no time axis", "4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One buffer serves each case, cut to its first count samples, so no count may exceed the
    // 441,000 values above.
    const MemorySamples recording(samples.data(), c.count);
    CursorPair pair;
    FileError error;
    ASSERT_TRUE(MeasureCursorPair(recording, c.a, c.b, pair, error));
    const CursorPairTexts texts = MakeCursorPairTexts(pair, c.clock, c.count);
    EXPECT_EQ(texts.bTime, c.texts.bTime);
    EXPECT_EQ(texts.bVoltage, c.texts.bVoltage);
    EXPECT_EQ(texts.deltaTime, c.texts.deltaTime);
    EXPECT_EQ(texts.deltaVoltage, c.texts.deltaVoltage);
    // The 44.1 kHz case must read 44100.0 Hz, so the inverse cannot come from the rounded time: 1
    // / 22676 ns would read 44099.5 Hz.
    EXPECT_EQ(texts.inverseDeltaTime, c.texts.inverseDeltaTime);
    EXPECT_EQ(texts.inverseReason, c.texts.inverseReason);
    // Both ends count and their order does not matter: 150 back to 100 is 51 positions, and A on B
    // is 1.
    EXPECT_EQ(texts.samples, c.texts.samples);
  }
  // Read through a file as through memory.
  CursorPair pair;
  FileError error;
  // 441000 is the end position, one past the last index. Its voltage is the last sample's, yet it
  // counts as a position of its own: 441000 - 5 + 1 = 440996.
  ASSERT_TRUE(MeasureCursorPair(source, 5, 441000, pair, error));
  EXPECT_DOUBLE_EQ(pair.deltaVoltage(), samples.back() - samples[5]);
  EXPECT_EQ(pair.samples, 440996);
}

TEST(CursorPair, FailsWithTheReadAndReadsNothingAsZeroVolts) {
  const std::vector<double> samples(1000, 1.0);
  const test::FailingSamples source(samples, 500);
  CursorPair pair;
  FileError error;
  EXPECT_FALSE(MeasureCursorPair(source, 10, 700, pair, error));
  EXPECT_TRUE(IsFileError(error, kFileReadError));
  const MemorySamples none(nullptr, 0);
  // An empty recording is a success with nothing to read, not a failure like the one above.
  ASSERT_TRUE(MeasureCursorPair(none, 0, 0, pair, error));
  EXPECT_EQ(MakeCursorPairTexts(pair, SampleClock{1, 0}, 0).bVoltage, "0.00000 V");
}

TEST(MeasureText, SixSignificantDigitsInTheCursorsUnits) {
  struct Case {
    double value;
    std::string significant;
    std::string seconds;
  } cases[] = {
      {1.0, "1.00000", "1.00000 S"},
      {0.02, "0.0200000", "20.0000 mS"},
      {1.6e-5, "0.0000160000", "16.0000 uS"},
      {999.9996, "1000.00", "999.999600 S"},
      {-2.5e-8, "-0.0000000250000", "-25.0000 nS"},
      {123456789.0, "123456789", "123456789 S"},
      {0.0, "0", "0 nS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // 999.9996 rounds up to 1000.00 and still shows six digits, while 123456789 keeps all nine
    // digits before the point instead of taking an exponent.
    EXPECT_EQ(FormatSignificant(c.value, 6), c.significant);
  }
  EXPECT_EQ(FormatSeconds(0.02), "20.0000 mS");
  EXPECT_EQ(FormatSeconds(1.6e-5), "16.0000 uS");
  EXPECT_EQ(FormatSeconds(-2.5e-8), "-25.0000 nS");
  EXPECT_EQ(FormatSeconds(3600.0), "3600.00 S");
  EXPECT_EQ(FormatSeconds(0.0), "0 nS");
  EXPECT_EQ(FormatHertz(50.0), "50.0000 Hz");
  EXPECT_EQ(FormatPercent(0.3), "30.0000 %");
}

}  // namespace
}  // namespace ktv
