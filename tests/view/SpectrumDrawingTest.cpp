// The spectrum picture's axes: the level range, the round frequency grid and its labels,
// the pixel mapping a click reads back, the readouts.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QImage>

#include "tests/view/OffscreenGui.h"
#include "view/render/PlotStyle.h"
#include "view/render/SpectrumDrawing.h"

namespace ktv {
namespace {

// Shares one offscreen GUI and a builder of small spectra between the tests, so that each case can
// state its levels and bin width inline.
class SpectrumDrawing : public testing::Test {
 protected:
  // Runs once, before the first test of the suite, because Qt needs a GUI application before fonts
  // are made or text is painted.
  static void SetUpTestSuite() { test::EnsureOffscreenGui(); }

  // Bins run from 0 Hz to half the sample rate, so n levels stand for a transform of 2(n - 1)
  // points: 257 levels give 512. Pass at least one level, as size() - 1 is unsigned and would wrap
  // on an empty vector. The peak bin is left for the test to set.
  static Spectrum Levels(std::vector<double> levels, double binHz) {
    Spectrum s;
    s.levels = std::move(levels);
    s.binHz = binHz;
    s.transform = (s.levels.size() - 1) * 2;
    return s;
  }
};

TEST_F(SpectrumDrawing, FrequencyGridIsRoundWithFourToTenDivisions) {
  // Exactly ten divisions are allowed, so 10000 keeps a step of 1000; 10001 would need slightly
  // more than ten and moves on to 2000. A range of zero or less has nothing to divide and gets a
  // step of 1.
  struct Case {
    double maxHz;
    double step;
  } cases[] = {{25000, 5000}, {22050, 5000}, {24000, 5000}, {10000, 1000}, {10001, 2000},
               {500, 50},     {0.5, 0.05},   {3, 0.5},      {0, 1},        {-1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxHz);
    EXPECT_NEAR(FrequencyGridStep(c.maxHz), c.step, c.step * 1e-12);
    if (c.maxHz > 0) {
      const double divisions = c.maxHz / FrequencyGridStep(c.maxHz);
      EXPECT_GE(divisions, 4.0);
      // The slack absorbs rounding where the step has no exact binary form, as in 0.5 / 0.05.
      EXPECT_LE(divisions, 10.0 + 1e-9);
    }
  }
  // The step takes part in choosing the unit: 4000 on a 2000 grid reads in kHz, while 2500 on a
  // 500 grid stays in Hz so that its neighbours need no decimals.
  struct Label {
    double hz;
    double step;
    const char* text;
  } labels[] = {{0, 5000, "0 Hz"},      {5000, 5000, "5 kHz"},  {4000, 2000, "4 kHz"},
                {2500, 500, "2500 Hz"}, {150, 50, "150 Hz"},    {0.15, 0.05, "0.15 Hz"},
                {1.5, 0.5, "1.5 Hz"},   {20000, 1000, "20 kHz"}};
  for (const Label& l : labels) {
    EXPECT_EQ(FrequencyLabel(l.hz, l.step), l.text);
  }
}

TEST_F(SpectrumDrawing, LevelsRangeFromTenAboveTheHighestWithinSixtyToOneSixty) {
  const QFont font = MakePlotFont();
  const QRect area(0, 0, 800, 500);
  const double inf = std::numeric_limits<double>::infinity();
  // The top is the next multiple of ten above the highest level: -3.01 gives 0, and -20 gives -10.
  // The bottom follows the lowest finite level, -97.5 giving -100, unless the span would leave 60
  // to 160 dB.
  struct Case {
    std::vector<double> levels;
    double top;
    double bottom;
  } cases[] = {
      {{-40.0, -3.01, -35.0}, 0.0, -60.0},          // 60 dB at least
      {{-250.0, 5.0, -90.0}, 10.0, -150.0},         // 160 dB at most
      {{-inf, -20.0, -97.5, -inf}, -10.0, -100.0},  // -inf is no level
      {{-inf, -inf}, 0.0, -120.0},                  // nothing to show: the default range
  };
  for (const Case& c : cases) {
    const Spectrum s = Levels(c.levels, 100.0);
    const SpectrumLayout layout = MakeSpectrumLayout(area, &s, font);
    EXPECT_EQ(layout.topDb, c.top);
    EXPECT_EQ(layout.bottomDb, c.bottom);
    EXPECT_EQ(layout.maxHz, 100.0 * static_cast<double>(c.levels.size() - 1));
    EXPECT_TRUE(area.contains(layout.plot));
    // Spans here are 60, 160, 90 and 120 dB, so both label spacings are exercised.
    EXPECT_EQ(layout.labelDb, layout.topDb - layout.bottomDb > 100 ? 20 : 10);
  }
  const SpectrumLayout none = MakeSpectrumLayout(area, nullptr, font);
  EXPECT_EQ(none.topDb, 0.0);
  EXPECT_EQ(none.bottomDb, -120.0);
}

// The round trip holds only while neighbouring bins lie more than a pixel apart, since rounding x
// can move it by half a pixel.
TEST_F(SpectrumDrawing, AClickReadsBackTheBinDrawnUnderIt) {
  const QFont font = MakePlotFont();
  std::vector<double> levels(257, -60.0);
  const Spectrum s = Levels(levels, 50000.0 / 512);
  const SpectrumLayout layout = MakeSpectrumLayout(QRect(10, 20, 900, 400), &s, font);
  for (const std::size_t bin : {0u, 1u, 100u, 255u, 256u}) {
    const double x = SpectrumX(layout, static_cast<double>(bin) * s.binHz);
    EXPECT_EQ(SpectrumBinAt(layout, s, static_cast<int>(std::lround(x))), bin);
  }
  // Clicks beside the plot are held to the first or last bin, so the result can index the levels.
  EXPECT_EQ(SpectrumBinAt(layout, s, layout.plot.left() - 50), 0u);
  EXPECT_EQ(SpectrumBinAt(layout, s, layout.plot.right() + 50), 256u);
  EXPECT_EQ(SpectrumX(layout, 0.0), layout.plot.left());
  EXPECT_EQ(SpectrumX(layout, layout.maxHz), layout.plot.right());
  EXPECT_EQ(SpectrumY(layout, layout.topDb), layout.plot.top());
  // Levels with no place on the scale, silence and NaN alike, go to the bottom row.
  EXPECT_EQ(SpectrumY(layout, -std::numeric_limits<double>::infinity()), layout.plot.bottom());
  EXPECT_EQ(SpectrumY(layout, std::nan("")), layout.plot.bottom());
}

TEST_F(SpectrumDrawing, ReadoutsAndTheCursorLine) {
  Spectrum s = Levels({-120.0, -6.0206, -40.0}, 12.5);
  s.peakBin = 1;
  EXPECT_EQ(SpectrumPeakReadout(&s), "Peak: 12.5000 Hz, -6.02060 dBV");
  EXPECT_EQ(SpectrumCursorReadout(&s, 2), "Cursor: 25.0000 Hz, -40.00000 dBV");
  // Bin 3 is one past the last of three levels and reads as a dash, just like no cursor.
  EXPECT_EQ(SpectrumCursorReadout(&s, 3), "Cursor: \u2014");
  EXPECT_EQ(SpectrumCursorReadout(&s, std::nullopt), "Cursor: \u2014");
  EXPECT_EQ(SpectrumPeakReadout(nullptr), "Peak: \u2014");
  // The cursor's line is drawn in its colour down its bin's column, the trace elsewhere.
  const QFont font = MakePlotFont();
  QImage image(600, 400, QImage::Format_RGB32);
  const SpectrumLayout layout = MakeSpectrumLayout(image.rect(), &s, font);
  {
    // The inner block ends the painter before the image's pixels are read.
    QPainter painter(&image);
    DrawSpectrum(painter, layout, SpectrumView{&s, 2, "caption"}, font);
  }
  const int x = static_cast<int>(std::lround(SpectrumX(layout, 25.0)));
  const int y = (layout.plot.top() + layout.plot.bottom()) / 2;
  EXPECT_EQ(image.pixel(x, y), kCursorRed);
  EXPECT_EQ(image.pixel(x, layout.plot.top() + 1), kCursorRed);
  // Halfway to the cursor is about 12.5 Hz, where the trace is up near -6 dB and no grid line
  // passes, so the row above the bottom edge shows plain background.
  EXPECT_EQ(image.pixel((layout.plot.left() + x) / 2, layout.plot.bottom() - 1), kPlotBackground);
}

}  // namespace
}  // namespace ktv
