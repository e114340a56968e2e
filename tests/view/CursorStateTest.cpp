/*
 * Checks the mouse side of the cursor: GrabCursor starts a drag, FollowMouse updates or ends it,
 * TickCursor moves the cursor or scrolls the view towards the drag point, and ReleaseCursor stops
 * it. The drag point stays in CursorState between ticks, so a mouse held still beyond an edge goes
 * on scrolling. That state also counts the ticks spent at an edge, from which the speed-up at the
 * deepest zoom is worked out. The tests pin the step sizes, the clamping at both ends of the
 * recording and the same behaviour across 2^32.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/view/ViewFixtures.h"
#include "view/CursorState.h"
#include "view/ViewMapping.h"

namespace ktv {
namespace {

using test::HundredColumnGeometry;

TEST(CursorStateTest, GrabNeedsTheMarkerTwoColumnsOfTheLineOrThePlot) {
  // A fresh cursor at sample 0 puts the line on the plot's left column, x = 145, which is where
  // the distances in the cases are measured from.
  const PlotGeometry g = MainWindowPlotGeometry();  // marker 140..150 x 14..24
  ZoomState zoom;
  BuildZoomLadder(zoom, 1000, g.columnCount());
  const struct {
    Point p;
    bool grabs;
  } cases[] = {
      {{147, 590}, true},   // 2 columns right of the line, far below the plot
      {{143, 300}, true},   // 2 columns left
      {{148, 590}, false},  // 3 columns right
      {{142, 300}, false},  // 3 columns left
      {{150, 14}, true},    // marker's last column and first row
      {{151, 14}, false},   // right edge excluded
      {{150, 25}, false},   // bottom edge excluded
      {{140, 24}, true},
      // Anywhere in the plot, the first to the last column and row.
      {{500, 300}, true},
      {{g.plotRect.right, g.plotRect.top}, true},
      {{g.plotRect.right, g.plotRect.bottom}, true},
      {{g.plotRect.right + 1, 300}, false},   // the frame line right of the plot
      {{500, g.plotRect.bottom + 1}, false},  // the frame line below it
      {{500, g.plotRect.top - 1}, false},     // the frame line above it
  };
  for (const auto& c : cases) {
    CursorState cursor;
    EXPECT_EQ(GrabCursor(cursor, g, zoom, c.p), c.grabs) << c.p.x << "," << c.p.y;
    EXPECT_EQ(cursor.cursorDragging, c.grabs);
    // A grab stores the point, so the first tick has a target; a miss must leave the drag point
    // untouched.
    EXPECT_EQ(cursor.dragPoint, c.grabs ? c.p : Point{});
  }
}

TEST(CursorStateTest, ScrollStep) {
  const struct {
    uint32_t len;
    int32_t width;
    uint32_t step;
  } cases[] = {{61, 736, 2}, {50, 736, 1}, {1, 736, 1}, {10, 5, 10}, {1000000, 736, 33967}};
  // The expected steps fit len * 25 / width rounded down and held between 1 and len: 61 * 25 / 736
  // gives 2, a length of 1 is raised from 0 to 1, and 10 * 25 / 5 = 50 is cut to 10.
  for (const auto& c : cases) {
    EXPECT_EQ(ScrollStep(c.len, c.width), c.step) << c.len;
  }
}

class CursorTickTest : public testing::Test {
 protected:
  // The drag is switched on directly, without GrabCursor, because TickCursor does nothing while no
  // drag is on. The view starts as the whole recording until a test picks another rung.
  void SetUp() override {
    BuildZoomLadder(zoom, 1000, g.columnCount());  // 1000 500 250 125 62 31 15 7
    cursor.cursorDragging = true;
  }
  // Places the drag point and runs one tick; calling it again with the same x stands for a mouse
  // held still.
  CursorTick TickAt(int32_t x) {
    cursor.dragPoint = Point{x, 50};
    return TickCursor(cursor, zoom, g, 1000);
  }

  PlotGeometry g = HundredColumnGeometry();
  ZoomState zoom;
  CursorState cursor;
};

TEST_F(CursorTickTest, FollowsTheMouseInsideTheView) {
  CursorTick tick = TickAt(g.plotRect.left + 50);
  EXPECT_EQ(tick.change, CursorChange::Moved);
  EXPECT_EQ(tick.oldColumn, g.plotRect.left);
  EXPECT_EQ(tick.newColumn, g.plotRect.left + 50);
  // Column 50 of 100 over 1000 samples is sample 500.
  EXPECT_EQ(cursor.cursorSample, 500u);
  EXPECT_EQ(cursor.previousCursorSample, 0u);
  EXPECT_EQ(TickAt(g.plotRect.left + 50).change, CursorChange::None);
}

TEST_F(CursorTickTest, WholeRecordingInViewNeverScrolls) {
  CursorTick tick = TickAt(g.plotRect.right + 40);
  EXPECT_EQ(tick.change, CursorChange::Moved);
  // The right side clamps to the end position, one past the last sample, which is why its column
  // lies one past the plot.
  EXPECT_EQ(cursor.cursorSample, 1000u);
  EXPECT_EQ(tick.newColumn, g.plotRect.right + 1);  // on the frame line
  tick = TickAt(g.plotRect.left - 40);
  EXPECT_EQ(tick.change, CursorChange::Moved);
  EXPECT_EQ(cursor.cursorSample, 0u);
  EXPECT_EQ(zoom.viewStart, 0u);
}

TEST_F(CursorTickTest, ScrollingRightEndsAtTheRecordingsEnd) {
  zoom.zoomLevel = 3;  // len 125, step 31
  zoom.viewStart = 800;
  cursor.cursorSample = 850;
  // The third step would reach 862 + 31 = 893, but the last start that keeps 125 samples in view
  // is 1000 - 125 = 875. The cursor goes to the end of the view each time: 831 + 125 = 956.
  const uint32_t starts[] = {831, 862, 875};
  const uint32_t cursors[] = {956, 987, 1000};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(TickAt(g.plotRect.right + 5).change, CursorChange::Scrolled);
    EXPECT_EQ(zoom.viewStart, starts[i]);
    EXPECT_EQ(cursor.cursorSample, cursors[i]);
  }
  EXPECT_EQ(cursor.previousCursorSample, 987u);
  EXPECT_EQ(TickAt(g.plotRect.right + 5).change, CursorChange::None);
  EXPECT_EQ(zoom.viewStart, 875u);
}

TEST_F(CursorTickTest, ScrollingLeftEndsAtZero) {
  zoom.zoomLevel = 3;
  zoom.viewStart = 40;
  cursor.cursorSample = 60;
  // The leftmost column already counts as the edge, so the mouse need not leave the plot: 40 - 31
  // = 9, with the cursor on the view's first sample. The next step is cut short at 0.
  EXPECT_EQ(TickAt(g.plotRect.left).change, CursorChange::Scrolled);
  EXPECT_EQ(zoom.viewStart, 9u);
  EXPECT_EQ(cursor.cursorSample, 9u);
  EXPECT_EQ(TickAt(g.plotRect.left - 9).change, CursorChange::Scrolled);
  EXPECT_EQ(zoom.viewStart, 0u);
  EXPECT_EQ(cursor.cursorSample, 0u);
  EXPECT_EQ(TickAt(g.plotRect.left - 9).change, CursorChange::None);
}

TEST_F(CursorTickTest, DeepZoomLeftColumnsKeepTheView) {
  zoom.zoomLevel = 7;  // len 7: column left + 1 maps back onto the left column
  zoom.viewStart = 300;
  cursor.cursorSample = 303;
  // One column is about 0.07 of a sample here, so the cursor goes back to 300 while the view stays
  // put. Scrolled therefore does not prove that viewStart changed.
  EXPECT_EQ(TickAt(g.plotRect.left + 1).change, CursorChange::Scrolled);
  EXPECT_EQ(zoom.viewStart, 300u);
  EXPECT_EQ(cursor.cursorSample, 300u);
}

// The step doubles at ticks 51, 101, 151 and so on, and is capped at the view's length: at tick
// 251 five doublings of 2 give 64, cut to 61. The largest tick count checks that a huge number of
// doublings still ends at the cap.
TEST(CursorStateTest, AcceleratedScrollStepDoublesAfterEachSteadySpell) {
  const struct {
    uint32_t step;
    uint32_t len;
    uint32_t ticks;
    uint32_t accelerated;
  } cases[] = {
      {2, 61, 1, 2},       {2, 61, 50, 2},          {2, 61, 51, 4},   {2, 61, 100, 4},
      {2, 61, 101, 8},     {2, 61, 151, 16},        {2, 61, 201, 32}, {2, 61, 251, 61},
      {2, 61, 100000, 61}, {2, 61, 0xFFFFFFFF, 61}, {5, 5, 500, 5},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AcceleratedScrollStep(c.step, c.len, c.ticks), c.accelerated)
        << c.step << " " << c.len << " " << c.ticks;
  }
}

// Ticks are counted, not timed: the first kSteadyScrollTicks steps at the
// deepest zoom are those of ScrollStep, as they have always been, then each
// spell of ticks scrolls twice as far; a shallower zoom never speeds up.
TEST(CursorStateTest, HeldAtTheEdgeOfTheDeepestZoomTheScrollSpeedsUp) {
  const PlotGeometry g = MainWindowPlotGeometry();
  const uint32_t count = 1000000;
  const auto stepsAtLevel = [&](uint32_t level, int ticks) {
    ZoomState zoom;
    BuildZoomLadder(zoom, count, g.columnCount());
    zoom.zoomLevel = level;
    CursorState cursor;
    // The point lies on the cursor line at the left column, so the grab succeeds; the drag point
    // is then set beyond the right edge to keep every tick scrolling.
    EXPECT_TRUE(GrabCursor(cursor, g, zoom, Point{g.plotRect.left, 300}));
    cursor.dragPoint = Point{g.plotRect.right + 5, 300};
    std::vector<uint64_t> steps;
    for (int i = 0; i < ticks; ++i) {
      const uint64_t before = zoom.viewStart;
      // Even at full speed 301 steps of at most 122 samples stay far from the end of the million,
      // so no step is cut short and each difference is a true step.
      EXPECT_EQ(TickCursor(cursor, zoom, g, count).change, CursorChange::Scrolled);
      steps.push_back(zoom.viewStart - before);
    }
    return steps;
  };
  const std::vector<uint64_t> deepest = stepsAtLevel(14, 301);  // len 61
  const uint64_t base = ScrollStep(61, g.width());
  ASSERT_EQ(base, 2u);
  for (uint32_t tick = 1; tick <= deepest.size(); ++tick) {
    EXPECT_EQ(deepest[tick - 1], AcceleratedScrollStep(base, 61, tick)) << tick;
  }
  EXPECT_EQ(deepest[49], 2u);
  EXPECT_EQ(deepest[50], 4u);
  EXPECT_EQ(deepest[300], 61u);
  // One rung above the deepest, the same 301 ticks must all keep the plain step.
  for (const uint64_t step : stepsAtLevel(13, 301)) {  // len 122
    ASSERT_EQ(step, ScrollStep(122, g.width()));
  }
}

// Far past 2^32 the drag scrolls as it does near the start, across 2^32 itself, and
// stops at the end of the recording.
TEST(CursorStateTest, ScrollingPast32BitsStepsAsNearTheStart) {
  const PlotGeometry g = MainWindowPlotGeometry();
  const uint64_t count = (uint64_t{1} << 33) + 5;
  for (const uint32_t level : {13u, 27u}) {
    ZoomState far;
    BuildZoomLadder(far, count, g.columnCount());
    far.zoomLevel = level;
    const uint64_t len = VisibleLength(far);
    ZoomState near = far;
    // Two screens before 2^32, so that the 200 ticks carry the view across it; the near view
    // starts as far from 0 and has room for the same steps.
    far.viewStart = (uint64_t{1} << 32) - 2 * len;
    near.viewStart = 2 * len;
    const uint64_t shift = far.viewStart - near.viewStart;
    CursorState farCursor;
    CursorState nearCursor;
    farCursor.cursorDragging = nearCursor.cursorDragging = true;
    farCursor.dragPoint = nearCursor.dragPoint = Point{g.plotRect.right + 5, 300};
    for (int tick = 0; tick < 200; ++tick) {
      SCOPED_TRACE(testing::Message() << "level " << level << " tick " << tick);
      const CursorTick a = TickCursor(farCursor, far, g, count);
      const CursorTick b = TickCursor(nearCursor, near, g, 100 * len);
      ASSERT_EQ(a.change, b.change);
      ASSERT_EQ(far.viewStart - shift, near.viewStart);
      ASSERT_EQ(farCursor.cursorSample - shift, nearCursor.cursorSample);
    }
    EXPECT_GT(far.viewStart, uint64_t{1} << 32);
    far.viewStart = count - 3 * len;
    // The tick limit ends the loop if the view stops short of the end, so a stall shows up as a
    // failed check instead of a hang.
    for (int tick = 0; far.viewStart + len < count && tick < 1000; ++tick) {
      TickCursor(farCursor, far, g, count);
    }
    EXPECT_EQ(far.viewStart, count - len);
    EXPECT_EQ(farCursor.cursorSample, count);
  }
}

// A spell ends when the point comes back into the view, when it goes to the
// other edge, and with the drag.
TEST_F(CursorTickTest, TheSpeedUpStartsAgainWithEachSpell) {
  zoom.zoomLevel = zoom.maxZoomLevel;
  zoom.viewStart = 500;
  for (int i = 0; i < 60; ++i) {
    TickAt(g.plotRect.right + 5);
  }
  EXPECT_EQ(cursor.edgeTicks, 60u);
  TickAt(g.plotRect.left + 50);
  EXPECT_EQ(cursor.edgeTicks, 0u);
  // One tick at the right edge, then one at the left: a count of 1 shows that changing edges
  // starts afresh, as a count carried over would be 2.
  TickAt(g.plotRect.right + 5);
  TickAt(g.plotRect.left - 5);
  EXPECT_EQ(cursor.edgeTicks, 1u);
  ReleaseCursor(cursor);
  EXPECT_EQ(cursor.edgeTicks, 0u);
}

TEST_F(CursorTickTest, MovingWithoutTheButtonEndsTheDrag) {
  FollowMouse(cursor, Point{g.plotRect.left + 50, 9}, true);
  EXPECT_EQ(cursor.dragPoint, (Point{g.plotRect.left + 50, 9}));
  FollowMouse(cursor, Point{g.plotRect.left + 70, 9}, false);
  EXPECT_FALSE(cursor.cursorDragging);
  // The move that arrives without the button ends the drag before its point is taken, so the
  // earlier point stays. The tick after it must then ignore that point, which would otherwise move
  // the cursor to sample 500.
  EXPECT_EQ(cursor.dragPoint, (Point{g.plotRect.left + 50, 9}));
  EXPECT_EQ(TickCursor(cursor, zoom, g, 1000).change, CursorChange::None);
  EXPECT_EQ(cursor.cursorSample, 0u);
  cursor.cursorDragging = true;
  ReleaseCursor(cursor);
  EXPECT_FALSE(cursor.cursorDragging);
}

}  // namespace
}  // namespace ktv
