/*
 * Checks the fixed layout: dialog units turned into pixel rectangles, then the plot geometry with
 * its label bands, marker and volt grid rows. The expected numbers are worked by hand, so a change
 * in rounding or in an edge convention shows up here. Some rectangles include their right and
 * bottom edges and others do not.
 */
#include <gtest/gtest.h>

#include "tests/view/ViewFixtures.h"
#include "view/DialogLayout.h"
#include "view/PlotGeometry.h"
#include "view/ZoomState.h"

namespace ktv {
namespace {

TEST(DialogLayoutTest, MainWindowPixelsFollowTheThreeHalvesRule) {
  EXPECT_EQ(ClientRectPixels(), (Rect{0, 0, 1006, 597}));
  // The order is not that of the ids: 1032 comes before 1031. The drawing tests pick the banner's
  // frame by index 5, so the order must hold.
  const std::array<Rect, 6> frames = GroupFrameRectsPixels();
  EXPECT_EQ(frames[0], (Rect{9, 27, 108, 135}));     // 1021 at 6,18 66x72
  EXPECT_EQ(frames[1], (Rect{9, 162, 108, 585}));    // 1022 at 6,108 66x282
  EXPECT_EQ(frames[2], (Rect{900, 207, 999, 495}));  // 1023 at 600,138 66x192
  EXPECT_EQ(frames[3], (Rect{900, 522, 999, 585}));  // 1030 at 600,348 66x42
  EXPECT_EQ(frames[4], (Rect{900, 27, 999, 180}));   // 1032 at 600,18 66x102
  EXPECT_EQ(frames[5], (Rect{18, 540, 99, 567}));    // 1031 at 12,360 54x18
}

TEST(DialogLayoutTest, SizeRoundsDownOnItsOwn) {
  // 1,5 at 5x3 dialog units: position and size are converted separately.
  EXPECT_EQ(ControlRectPixels(DialogControl{0, 1, 5, 5, 3}), (Rect{1, 7, 8, 11}));
  EXPECT_EQ(FindDialogControl(4242), nullptr);
  ASSERT_NE(FindDialogControl(1016), nullptr);
  EXPECT_EQ(FindDialogControl(1016)->width, 660);
}

TEST(PlotGeometryTest, MainWindowPlot) {
  const PlotGeometry g = MainWindowPlotGeometry();
  EXPECT_EQ(g.plotFrameRect, (Rect{144, 27, 882, 567}));
  EXPECT_EQ(g.plotRect, (Rect{145, 28, 881, 566}));
  // Both edge columns of plotRect count, so 881 - 145 + 1 = 737, one more than width().
  EXPECT_EQ(g.columnCount(), 737);
  EXPECT_EQ(g.width(), 736);
  EXPECT_EQ(g.height(), 538);
  EXPECT_EQ(g.upperLabelBand, (Rect{0, 0, 1006, 13}));
  EXPECT_EQ(g.lowerLabelBand, (Rect{0, 568, 1006, 581}));
  EXPECT_EQ(g.markerBandRect, (Rect{139, 14, 887, 25}));
  // Here the right and bottom edges are excluded: 11 columns, 140 ... 150, centred on column 145.
  EXPECT_EQ(g.markerRect, (Rect{140, 14, 151, 25}));
  EXPECT_EQ(g.gridYPositive[0], 297);
  EXPECT_EQ(g.gridYNegative[0], 297);
  EXPECT_EQ(g.gridYPositive[10], 52);
  EXPECT_EQ(g.gridYNegative[10], 542);

  ZoomState zoom;
  BuildZoomLadder(zoom, 93, g.columnCount());
  EXPECT_TRUE(zoom.zoomAvailable);
  // The same zoom is built again, so the call must also clear zoomAvailable, not just set it.
  BuildZoomLadder(zoom, 92, g.columnCount());
  EXPECT_FALSE(zoom.zoomAvailable);
}

TEST(PlotGeometryTest, GridOfTheWorkedScale) {
  const PlotGeometry g = test::HundredColumnGeometry();
  EXPECT_EQ(g.columnCount(), 100);
  EXPECT_EQ(g.height(), 220);
  const std::array<int32_t, 11> positive = {110, 100, 90, 80, 70, 60, 50, 40, 30, 20, 10};
  const std::array<int32_t, 11> negative = {110, 120, 130, 140, 150, 160, 170, 180, 190, 200, 210};
  EXPECT_EQ(g.gridYPositive, positive);
  EXPECT_EQ(g.gridYNegative, negative);
}

TEST(PlotGeometryTest, RejectsPlotsTheColumnArraysCannotHold) {
  PlotGeometry g;
  const Rect client{0, 0, 2000, 600};
  // The plot lies one pixel inside its frame, so a frame 0 ... 1000 leaves columns 1 ... 999.
  EXPECT_TRUE(MakePlotGeometry(client, Rect{0, 0, 1000, 100}, 11, 11, g));  // 999 columns
  EXPECT_EQ(g.columnCount(), 999);
  EXPECT_FALSE(MakePlotGeometry(client, Rect{0, 0, 1001, 100}, 11, 11, g));  // 1000
  EXPECT_FALSE(MakePlotGeometry(client, Rect{0, 0, 2, 100}, 11, 11, g));     // 1 column
  EXPECT_FALSE(MakePlotGeometry(client, Rect{0, 0, 100, 2}, 11, 11, g));     // no height
}

}  // namespace
}  // namespace ktv
