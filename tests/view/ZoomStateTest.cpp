/*
 * Checks the ladder of view lengths built for a recording and the moves made on it.
 * BuildZoomLadder must run first: it fills the lengths, each half the one before, and sets the
 * deepest level that the stepping calls stop at. Steps then change the level and place the view
 * around the cursor, held inside the recording. Level 0 shows the whole recording.
 */
#include <vector>

#include <gtest/gtest.h>

#include "view/PlotGeometry.h"
#include "view/ZoomState.h"

namespace ktv {
namespace {

// The deepest level is itself a rung, hence the + 1; entries beyond it may be left from an
// earlier, longer ladder. Lengths are narrowed to 32 bits, so use this only for recordings below
// 2^32 samples.
std::vector<uint32_t> Ladder(const ZoomState& zoom) {
  return std::vector<uint32_t>(zoom.zoomLengths.begin(),
                               zoom.zoomLengths.begin() + zoom.maxZoomLevel + 1);
}

TEST(ZoomStateTest, LaddersHalveDownToAnEighthOfTheColumns) {
  const int32_t n = MainWindowPlotGeometry().columnCount();
  ZoomState zoom;
  // Start from a used state to show that building resets the level but not the view start.
  zoom.viewStart = 17;
  zoom.zoomLevel = 3;
  BuildZoomLadder(zoom, 1000000, n);
  EXPECT_EQ(Ladder(zoom), (std::vector<uint32_t>{1000000, 500000, 250000, 125000, 62500, 31250,
                                                 15625, 7812, 3906, 1953, 976, 488, 244, 122, 61}));
  EXPECT_EQ(zoom.maxZoomLevel, 14u);
  EXPECT_TRUE(zoom.zoomAvailable);
  EXPECT_EQ(zoom.zoomLevel, 0u);
  EXPECT_EQ(zoom.viewStart, 17u);  // left to the caller

  BuildZoomLadder(zoom, 10000, n);
  EXPECT_EQ(Ladder(zoom), (std::vector<uint32_t>{10000, 5000, 2500, 1250, 625, 312, 156, 78}));

  // The limit here is 92 samples: 93 is the first count that can be halved, to 46 with the
  // remainder dropped, while 92 and below offer no zoom.
  BuildZoomLadder(zoom, 93, n);
  EXPECT_EQ(Ladder(zoom), (std::vector<uint32_t>{93, 46}));
  for (uint32_t count : {92u, 1u, 0u}) {
    BuildZoomLadder(zoom, count, n);
    EXPECT_FALSE(zoom.zoomAvailable) << count;
    EXPECT_EQ(zoom.maxZoomLevel, 0u);
    EXPECT_FALSE(CanZoomIn(zoom));
    EXPECT_FALSE(CanZoomOut(zoom));
  }
}

// Past 2^32 the ladder is the same halving: an hour at 50 kHz has 22 rungs, a count
// just past 2^32 ends on the first half that fits, and the view held inside it.
TEST(ZoomStateTest, LongRecordingsHalveTheSameWay) {
  const int32_t n = MainWindowPlotGeometry().columnCount();
  const struct {
    uint64_t count;
    uint32_t maxLevel;
    uint64_t deepest;
  } cases[] = {
      {180'000'000, 21, 85},
      {(uint64_t{1} << 32) + 5, 26, 64},
      {4'320'000'000, 26, 64},
      {uint64_t{1} << 40, 34, 64},
  };
  for (const auto& c : cases) {
    ZoomState zoom;
    BuildZoomLadder(zoom, c.count, n);
    EXPECT_EQ(zoom.maxZoomLevel, c.maxLevel) << c.count;
    EXPECT_EQ(zoom.zoomLengths[zoom.maxZoomLevel], c.deepest) << c.count;
    for (uint32_t level = 1; level <= zoom.maxZoomLevel; ++level) {
      // Halving with the remainder dropped at each rung equals one shift by the level, so no error
      // builds up.
      ASSERT_EQ(zoom.zoomLengths[level], c.count >> level) << c.count << " level " << level;
    }
    zoom.zoomLevel = zoom.maxZoomLevel;
    // Centring on the very end would run past it, so the view is pushed back to finish there.
    RecentreView(zoom, c.count, c.count);
    EXPECT_EQ(zoom.viewStart, c.count - c.deepest);
    // Away from the ends the start is the cursor minus half the length, rounded down: for
    // 180000000 samples and a length of 85 that is 90000001 - 42.
    RecentreView(zoom, c.count / 2 + 1, c.count);
    EXPECT_EQ(zoom.viewStart, c.count / 2 + 1 - c.deepest / 2);
  }
}

TEST(ZoomStateTest, TinyPlotLadderStaysInsideItsArray) {
  ZoomState zoom;
  // An eighth of 7 columns is 0 in whole numbers, so only a length of 0 or the array's end stops
  // the halving.
  BuildZoomLadder(zoom, 0xFFFFFFFFu, 7);  // limit 0: halving runs down to 0
  EXPECT_EQ(zoom.maxZoomLevel, 32u);
  EXPECT_EQ(zoom.zoomLengths[31], 1u);
  EXPECT_EQ(zoom.zoomLengths[32], 0u);
  BuildZoomLadder(zoom, UINT64_MAX, 7);  // would need a 65th rung to reach 0
  EXPECT_EQ(zoom.maxZoomLevel, 63u);
  EXPECT_EQ(zoom.zoomLengths[63], 1u);
}

TEST(ZoomStateTest, StepsRecentreOnTheCursor) {
  ZoomState zoom;
  BuildZoomLadder(zoom, 1000, 737);
  EXPECT_TRUE(CanZoomIn(zoom));
  EXPECT_FALSE(CanZoomOut(zoom));
  EXPECT_FALSE(ZoomOutStep(zoom, 700, 1000));
  ASSERT_TRUE(ZoomInStep(zoom, 700, 1000));
  EXPECT_EQ(VisibleLength(zoom), 500u);
  // 700 - 500 / 2 = 450; one level deeper, 700 - 250 / 2 = 575.
  EXPECT_EQ(zoom.viewStart, 450u);
  ASSERT_TRUE(ZoomInStep(zoom, 700, 1000));
  EXPECT_EQ(VisibleLength(zoom), 250u);
  EXPECT_EQ(zoom.viewStart, 575u);
  EXPECT_TRUE(CanZoomOut(zoom));
  ASSERT_TRUE(ZoomOutStep(zoom, 700, 1000));
  EXPECT_EQ(zoom.viewStart, 450u);

  // The loop ends because a step at the deepest level returns false.
  while (ZoomInStep(zoom, 700, 1000)) {
  }
  EXPECT_EQ(zoom.zoomLevel, zoom.maxZoomLevel);
  EXPECT_FALSE(CanZoomIn(zoom));

  ZoomReset(zoom);
  EXPECT_EQ(zoom.zoomLevel, 0u);
  EXPECT_EQ(zoom.viewStart, 0u);
}

TEST(ZoomStateTest, RecentreStaysInsideTheRecording) {
  ZoomState zoom;
  BuildZoomLadder(zoom, 1000, 737);
  zoom.zoomLevel = 1;  // len 500
  // The start is the cursor minus 250, held between 0 and 1000 - 500: 251 gives 1, while 999 would
  // give 749 and is held at 500.
  const struct {
    uint32_t cursor, start;
  } cases[] = {{0, 0},     {249, 0},   {250, 0},   {251, 1},
               {600, 350}, {750, 500}, {999, 500}, {1000, 500}};
  for (const auto& c : cases) {
    RecentreView(zoom, c.cursor, 1000);
    EXPECT_EQ(zoom.viewStart, c.start) << c.cursor;
  }
}

}  // namespace
}  // namespace ktv
