#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "device/CalibrationCurve.h"
#include "device/Ktv58Protocol.h"
#include "device/SampleFrame.h"

namespace ktv {
namespace {

// Bytes are in stream order, lowest first. {0x34, 0x12, 0xF0} is 0xF01234 = 15733300; bit 23 is
// set, so 2^24 comes off and the code is -1043916. The flag is bit 0 of the first byte, which
// still counts as part of the code.
struct FrameCase {
  uint8_t bytes[3];
  int32_t code;
  uint8_t flag;
};

class DecodeFrameTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(DecodeFrameTest, GivesSignedCodeAndLowBitFlag) {
  const SampleFrame frame = DecodeFrame(GetParam().bytes);
  EXPECT_EQ(frame.code, GetParam().code);
  EXPECT_EQ(frame.flag, GetParam().flag);
}

INSTANTIATE_TEST_SUITE_P(Frames, DecodeFrameTest,
                         ::testing::Values(FrameCase{{0xFF, 0xFF, 0xFF}, -1, 1},
                                           FrameCase{{0x00, 0x00, 0x80}, -8388608, 0},
                                           FrameCase{{0x01, 0x00, 0x00}, 1, 1},
                                           FrameCase{{0xFF, 0xFF, 0x7F}, 8388607, 1},
                                           FrameCase{{0x02, 0x01, 0x00}, 258, 0},
                                           FrameCase{{0x34, 0x12, 0xF0}, -1043916, 0}));

class CalibrationCurveTest : public ::testing::Test {
 protected:
  // Points count from 0 and segments from 1, so segment n runs from point n-1 to point n and sits
  // at gain[n-1] and offset[n-1].
  const CalibrationCurve curve = BuildCalibrationCurve(
      MakeCalibrationBlock({-10.0, -5.0, -1.5, 1.5, 5.0, 10.0},
                           {-6000000, -3000000, -1000000, 1000000, 3000000, 6000000}));
};

TEST_F(CalibrationCurveTest, ConvertsThroughTheSegments) {
  EXPECT_NEAR(CodeToVolts(curve, 0), 0.0, 1e-12);
  // On segment 4: 1.5 V at code 1000000 plus 1000000 * 1.75e-6 gives 3.25 V.
  EXPECT_NEAR(CodeToVolts(curve, 2000000), 3.25, 1e-12);
  EXPECT_NEAR(curve.gain[3], 1.75e-6, 1e-18);
  EXPECT_NEAR(curve.offset[3], -0.25, 1e-12);
  EXPECT_NEAR(CodeToVolts(curve, -7000000), -11.0 - 2.0 / 3.0, 1e-9);  // below C0
  EXPECT_NEAR(CodeToVolts(curve, 7000000), 11.0 + 2.0 / 3.0, 1e-9);    // above C5
  EXPECT_NEAR(CodeToVolts(curve, 4500000), 7.5, 1e-9);
}

TEST_F(CalibrationCurveTest, ABreakpointBelongsToTheSegmentAbove) {
  // Segment 2 through (-3e6, -5) and (-1e6, -1.5) gives exactly -5 V at C1;
  // a code one below C1 is still on segment 1.
  EXPECT_NEAR(CodeToVolts(curve, -3000000), -5.0, 1e-12);
  const double segment1Slope = 5.0 / 3000000.0;
  // Segment 2's steeper 1.75e-6 would miss this value by about 8e-8 V, far outside the tolerance,
  // so the check tells the two segments apart.
  EXPECT_NEAR(CodeToVolts(curve, -3000001), -5.0 - segment1Slope, 1e-12);
  EXPECT_EQ(curve.breakpoints, (std::array<int32_t, 4>{-3000000, -1000000, 1000000, 3000000}));
}

// A curve of five flat segments at 0 to 4 V: a code reads as the number of its
// segment, so one taken to the wrong side of a breakpoint shows, which on a
// continuous curve it cannot.
TEST(CalibrationBreakpointTest, EachBreakpointBelongsToTheSegmentAbove) {
  // The gains are left at their default, and the expected values need that to be zero.
  CalibrationCurve curve;
  curve.breakpoints = {-20, -10, 10, 20};
  curve.offset = {0.0, 1.0, 2.0, 3.0, 4.0};
  const struct {
    int32_t code;
    double segment;
  } cases[] = {{kLowestCode, 0}, {-21, 0}, {-20, 1}, {-11, 1}, {-10, 2},
               {9, 2},           {10, 3},  {19, 3},  {20, 4},  {kHighestCode, 4}};
  for (const auto& c : cases) {
    EXPECT_EQ(CodeToVolts(curve, c.code), c.segment) << "code " << c.code;
  }
}

TEST_F(CalibrationCurveTest, FollowsTheSameArithmeticStepByStep) {
  // Segment 4, written out in the order the curve is built, every step a double.
  const double slope = ((5.0 - 1.5) * 10000.0) / 2000000.0;
  const double intercept = 5.0 * 10000.0 - 3000000.0 * slope;
  EXPECT_EQ(curve.gain[3], slope / 10000.0);
  EXPECT_EQ(curve.offset[3], intercept / 10000.0);
  EXPECT_EQ(CodeToVolts(curve, 1234567), 1234567 * (slope / 10000.0) + intercept / 10000.0);
}

bool AllFinite(const CalibrationCurve& curve) {
  // Takes both ends of the 24-bit range, codes around zero and both sides of the breakpoint at
  // 3000000, so that several segments are evaluated.
  for (int32_t code : {-8388608, -3000000, -1, 0, 1, 2999999, 3000000, 8388607}) {
    if (!std::isfinite(CodeToVolts(curve, code))) {
      return false;
    }
  }
  return true;
}

TEST(DegenerateCalibrationTest, EqualCodesTakeTheNearestSoundNeighbour) {
  // Points 2 and 3 share a code: segment 3 has no finite gain.
  const CalibrationCurve curve = BuildCalibrationCurve(MakeCalibrationBlock(
      {-10.0, -5.0, -1.5, 1.5, 5.0, 10.0}, {-6000000, -3000000, 0, 0, 3000000, 6000000}));
  EXPECT_TRUE(AllFinite(curve));
  // Segments 2 and 4 are both sound and equally near to segment 3, so this pins which one is
  // copied.
  EXPECT_EQ(curve.gain[2], curve.gain[1]);  // lower neighbour on a tie
  EXPECT_EQ(curve.offset[2], curve.offset[1]);
  // The sound segments keep their own lines.
  EXPECT_NEAR(CodeToVolts(curve, 1500000), 1.5 + 3.5 / 2.0, 1e-9);
}

// Segment 3 falls from code -1000000 to -2000000. Its slope, 3 V / -1000000, is finite but
// negative, so a finiteness test alone would let it through; the segment must still take its
// neighbour's line.
TEST(DegenerateCalibrationTest, FallingCodesNeverGiveInfOrNaN) {
  const CalibrationCurve curve = BuildCalibrationCurve(
      MakeCalibrationBlock({-10.0, -5.0, -1.5, 1.5, 5.0, 10.0},
                           {-6000000, -3000000, -1000000, -2000000, 3000000, 6000000}));
  EXPECT_TRUE(AllFinite(curve));
  EXPECT_EQ(curve.gain[2], curve.gain[1]);
}

TEST(DegenerateCalibrationTest, NoSoundSegmentGivesTheNominalLine) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The codes 1 to 6 rise properly, so in the last two blocks the volts are at fault: NaN spreads
  // through the slope, and a step of 2e308 is beyond the range of a double.
  for (const CalibrationBlock& block :
       {CalibrationBlock{},
        MakeCalibrationBlock({nan, nan, nan, nan, nan, nan}, {1, 2, 3, 4, 5, 6}),
        MakeCalibrationBlock({1e308, -1e308, 1e308, -1e308, 1e308, -1e308}, {1, 2, 3, 4, 5, 6})}) {
    const CalibrationCurve curve = BuildCalibrationCurve(block);
    EXPECT_TRUE(AllFinite(curve));
    EXPECT_EQ(CodeToVolts(curve, 8388607), 8388607 * kNominalGain);
    // Exact equality here also requires the nominal line to have no offset.
    EXPECT_EQ(CodeToVolts(curve, -8388608), -10.0);
  }
}

TEST(DegenerateCalibrationTest, CodesFarApartDoNotOverflow) {
  const CalibrationCurve curve = BuildCalibrationCurve(
      MakeCalibrationBlock({-10.0, -5.0, -1.5, 1.5, 5.0, 10.0},
                           {INT32_MIN, -3000000, -1000000, 1000000, 3000000, INT32_MAX}));
  EXPECT_TRUE(AllFinite(curve));
  EXPECT_NEAR(CodeToVolts(curve, 0), 0.0, 1e-12);
}

// Against every code a frame can carry, for a rising curve and for one whose broken middle
// segment took a neighbour's line, so its extremes are not at the ends.
TEST(ReachableVoltsTest, AreTheExtremesOverEveryCode) {
  for (const CalibrationBlock& block :
       {MakeCalibrationBlock({-10.5, -5.0, -1.0, 1.0, 5.0, 10.5},
                             {-8000000, -3800000, -760000, 765000, 3812000, 8005000}),
        MakeCalibrationBlock({-1.0, 9.0, -9.5, 2.0, 3.0, -2.0},
                             {-7000000, -100, 100, 200, 300, 9000000})}) {
    const CalibrationCurve curve = BuildCalibrationCurve(block);
    double lowest = CodeToVolts(curve, kLowestCode);
    double highest = lowest;
    for (int32_t code = kLowestCode; code <= kHighestCode; ++code) {
      const double volts = CodeToVolts(curve, code);
      lowest = std::min(lowest, volts);
      highest = std::max(highest, volts);
    }
    const ReachableVolts range = ReachableVoltsOf(curve);
    EXPECT_EQ(range.lowest, lowest);
    EXPECT_EQ(range.highest, highest);
  }
}

}  // namespace
}  // namespace ktv
