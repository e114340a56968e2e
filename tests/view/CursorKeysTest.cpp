/*
 * Drives MoveCursorByKey with scripted and random key presses and checks the cursor sample, the
 * view start and the reported change. The fixture shares one zoom ladder and one cursor; Load must
 * set them up before Walk, which plays a list of steps that each start where the last one ended.
 * The scripted cases pin exact numbers, a paired run compares a recording longer than 2^32 with a
 * shorter one, and the last case checks rules that must hold on every rung.
 */
#include "view/CursorKeys.h"

#include <gtest/gtest.h>

#include <random>

#include "view/ViewMapping.h"

namespace ktv {
namespace {

// The cursor, view start and change are those expected after the key, so each row also gives the
// starting state of the next.
struct KeyStep {
  CursorKey key;
  uint32_t cursor;
  uint32_t viewStart;
  CursorChange change;
};

class CursorKeysTest : public testing::Test {
 protected:
  // The cursor and the view both go back to sample 0, so the first step of a Walk is reckoned from
  // there.
  void Load(uint32_t count, uint32_t level) {
    sampleCount = count;
    BuildZoomLadder(zoom, count, g.columnCount());
    zoom.zoomLevel = level;
    zoom.viewStart = 0;
    cursor = CursorState{};
  }
  void Walk(std::initializer_list<KeyStep> steps) {
    for (const KeyStep& step : steps) {
      SCOPED_TRACE(static_cast<int>(step.key));
      const uint64_t before = cursor.cursorSample;
      const CursorTick tick = MoveCursorByKey(cursor, zoom, g, sampleCount, step.key);
      EXPECT_EQ(tick.change, step.change);
      EXPECT_EQ(cursor.cursorSample, step.cursor);
      EXPECT_EQ(zoom.viewStart, step.viewStart);
      // In the steps played here Moved leaves the view where it was, so the column before the key
      // can still be mapped with the zoom as it is after it.
      if (tick.change == CursorChange::Moved) {
        EXPECT_EQ(cursor.previousCursorSample, before);
        EXPECT_EQ(tick.oldColumn, SampleToColumn(g, zoom, before));
        EXPECT_EQ(tick.newColumn, SampleToColumn(g, zoom, step.cursor));
      }
    }
  }

  const PlotGeometry g = MainWindowPlotGeometry();
  ZoomState zoom;
  CursorState cursor;
  uint32_t sampleCount = 0;
};

TEST_F(CursorKeysTest, WholeRecordingInViewOnlyTheCursorMoves) {
  Load(1000, 0);
  // A page is the length of the view, here all 1000 samples, so Page Up takes the end position
  // 1000 straight to 0.
  Walk({{CursorKey::kLeft, 0, 0, CursorChange::None},
        {CursorKey::kRight, 1, 0, CursorChange::Moved},
        {CursorKey::kEnd, 999, 0, CursorChange::Moved},
        {CursorKey::kRight, 1000, 0, CursorChange::Moved},  // the end position
        {CursorKey::kRight, 1000, 0, CursorChange::None},
        {CursorKey::kPageUp, 0, 0, CursorChange::Moved},
        {CursorKey::kPageDown, 1000, 0, CursorChange::Moved},
        {CursorKey::kHome, 0, 0, CursorChange::Moved}});
}

// A view of 250 of 1000 samples scrolls just as far as the cursor needs.
TEST_F(CursorKeysTest, AZoomedViewScrollsJustFarEnough) {
  Load(1000, 2);
  ASSERT_EQ(VisibleLength(zoom), 250u);
  // Page Down from 1 gives 1 + 250 = 251, and the view must start at 2 to hold 2 to 251. Page Up
  // from 500 gives 250, and the view starts at 249, keeping one sample to the left of the cursor.
  Walk({{CursorKey::kRight, 1, 0, CursorChange::Moved},
        {CursorKey::kPageDown, 251, 2, CursorChange::Scrolled},  // onto the last column
        {CursorKey::kPageDown, 501, 252, CursorChange::Scrolled},
        {CursorKey::kLeft, 500, 252, CursorChange::Moved},
        {CursorKey::kPageUp, 250, 249, CursorChange::Scrolled},  // onto the second column
        {CursorKey::kEnd, 999, 750, CursorChange::Scrolled},
        {CursorKey::kRight, 1000, 750, CursorChange::Moved},  // the view reaches the end
        {CursorKey::kHome, 0, 0, CursorChange::Scrolled},
        {CursorKey::kLeft, 0, 0, CursorChange::None}});
}

// The keys past 2^32 do what they do near the start, and Home and End reach both ends
// of a recording longer than 2^32.
TEST_F(CursorKeysTest, KeysPast32BitsMoveAsNearTheStart) {
  const uint64_t count = (uint64_t{1} << 32) + 5;
  std::mt19937 random(11);
  const CursorKey keys[] = {CursorKey::kLeft, CursorKey::kRight, CursorKey::kPageUp,
                            CursorKey::kPageDown};
  for (const uint32_t level : {12u, 20u, 26u}) {
    ZoomState far;
    BuildZoomLadder(far, count, g.columnCount());
    far.zoomLevel = level;
    const uint64_t len = VisibleLength(far);
    // Both views a thousand screens from their start, 500 and 1000 from their end.
    const uint64_t shift = (uint64_t{1} << 32) - 1500 * len;
    ZoomState near = far;
    near.viewStart = 1000 * len;
    far.viewStart = near.viewStart + shift;
    CursorState farCursor;
    CursorState nearCursor;
    // Both cursors start in the middle of their views, the same distance from each edge, so the
    // same key must scroll both or neither.
    nearCursor.cursorSample = near.viewStart + len / 2;
    farCursor.cursorSample = nearCursor.cursorSample + shift;
    // A key moves at most one screen, so 400 of them cannot reach either end of either recording,
    // where the differing counts would make the two runs part.
    for (int i = 0; i < 400; ++i) {
      const CursorKey key = keys[random() % 4];
      SCOPED_TRACE(testing::Message() << "level " << level << " step " << i);
      const CursorTick a = MoveCursorByKey(farCursor, far, g, count, key);
      const CursorTick b = MoveCursorByKey(nearCursor, near, g, 2000 * len, key);
      ASSERT_EQ(a.change, b.change);
      ASSERT_EQ(a.oldColumn, b.oldColumn);
      ASSERT_EQ(a.newColumn, b.newColumn);
      ASSERT_EQ(farCursor.cursorSample - shift, nearCursor.cursorSample);
      ASSERT_EQ(far.viewStart - shift, near.viewStart);
    }
    EXPECT_EQ(MoveCursorByKey(farCursor, far, g, count, CursorKey::kEnd).change,
              CursorChange::Scrolled);
    EXPECT_EQ(farCursor.cursorSample, count - 1);
    EXPECT_TRUE(IsSampleInView(g, far, count, count - 1));
    // From count - 1 a whole page would pass the end, so the cursor is held at count and the view
    // at its last start, count - len.
    MoveCursorByKey(farCursor, far, g, count, CursorKey::kPageDown);
    EXPECT_EQ(farCursor.cursorSample, count);
    EXPECT_EQ(far.viewStart, count - len);
    MoveCursorByKey(farCursor, far, g, count, CursorKey::kHome);
    EXPECT_EQ(farCursor.cursorSample, 0u);
    EXPECT_EQ(far.viewStart, 0u);
  }
}

// Whatever the keys, the cursor stays in view, and a scroll is the least one:
// one sample less of it would leave the cursor out.
TEST_F(CursorKeysTest, TheCursorStaysInViewAndScrollsAreTheLeastThatDo) {
  std::mt19937 random(7);
  const CursorKey keys[] = {CursorKey::kLeft,     CursorKey::kRight, CursorKey::kPageUp,
                            CursorKey::kPageDown, CursorKey::kHome,  CursorKey::kEnd};
  for (const uint32_t count : {93u, 1000u, 10000u, 1000000u}) {
    Load(count, 0);
    for (uint32_t level = 0; level <= zoom.maxZoomLevel; ++level) {
      zoom.zoomLevel = level;
      // The cursor is carried over from the previous rung, and the shorter view might not hold it;
      // the checks below need it in view before the first key.
      RecentreView(zoom, cursor.cursorSample, count);
      for (int i = 0; i < 300; ++i) {
        const CursorKey key = keys[random() % 6];
        const uint64_t before = zoom.viewStart;
        MoveCursorByKey(cursor, zoom, g, count, key);
        SCOPED_TRACE(testing::Message() << count << " level " << level << " step " << i);
        ASSERT_TRUE(IsSampleInView(g, zoom, count, cursor.cursorSample));
        ASSERT_LE(zoom.viewStart + VisibleLength(zoom), count);
        if (zoom.viewStart != before) {
          ZoomState less = zoom;
          // Undoes one sample of the scroll in whichever direction it went; the -1 wraps in the
          // unsigned addition and so subtracts one. For a scroll from 0 to 2 with 250 samples and
          // the cursor at 251, a start of 1 would end the view at 250.
          less.viewStart += zoom.viewStart > before ? -1 : 1;
          EXPECT_FALSE(IsSampleInView(g, less, count, cursor.cursorSample));
        }
      }
    }
  }
}

}  // namespace
}  // namespace ktv
