// A view of a growing recording: whole stays whole, a zoomed view keeps about its length and
// follows the end when it showed the end, and the cursor keeps its sample inside the view.
#include "view/FollowedView.h"

#include <gtest/gtest.h>

namespace ktv {
namespace {

constexpr int32_t kColumns = 737;

struct Before {
  uint64_t count;
  uint32_t level;
  bool atEnd;  // else the view starts at viewStart
  uint64_t viewStart;
  uint64_t cursor;
};

struct After {
  uint64_t count;
  uint64_t length;
  uint64_t viewStart;
  uint64_t cursor;
};

TEST(FollowedView, GrowthKeepsTheWholeTheLengthAndTheEnd) {
  const struct {
    const char* name;
    Before before;
    After after;
  } cases[] = {
      {"whole stays whole", {10'000, 0, true, 0, 4'000}, {30'000, 30'000, 0, 4'000}},
      {"whole, the end position follows the end",
       {10'000, 0, true, 0, 10'000},
       {30'000, 30'000, 0, 30'000}},
      // 100,000 >> 3 = 12,500; of 400,000 the rungs 25,000 and 12,500: the nearer is 12,500.
      {"zoomed at the end follows it",
       {100'000, 3, true, 0, 99'999},
       {400'000, 12'500, 387'500, 387'500}},
      {"zoomed elsewhere stays",
       {100'000, 3, false, 20'000, 25'000},
       {400'000, 12'500, 20'000, 25'000}},
      // 12,500 against the rungs 18,750 and 9,375 of 150,000: the deeper one is nearer.
      {"the nearest rung, a deeper one", {100'000, 3, false, 0, 0}, {150'000, 9'375, 0, 0}},
      // 12,500 against 16,666 and 8,333 of 133,333 (>> 3, >> 4): the longer one is nearer.
      {"the nearest rung, a longer one", {100'000, 3, false, 0, 0}, {133'333, 16'666, 0, 0}},
      {"the end position stays the end",
       {100'000, 2, true, 0, 100'000},
       {100'001, 25'000, 75'001, 100'001}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZoomState zoom;
    BuildZoomLadder(zoom, c.before.count, kColumns);
    zoom.zoomLevel = c.before.level;
    zoom.viewStart = c.before.atEnd ? c.before.count - VisibleLength(zoom) : c.before.viewStart;
    CursorState cursor;
    cursor.cursorSample = c.before.cursor;
    FollowGrowth(zoom, cursor, c.before.count, c.after.count, kColumns);
    EXPECT_EQ(zoom.zoomLengths[0], c.after.count);
    EXPECT_EQ(VisibleLength(zoom), c.after.length);
    EXPECT_EQ(zoom.viewStart, c.after.viewStart);
    EXPECT_EQ(cursor.cursorSample, c.after.cursor);
    EXPECT_EQ(cursor.previousCursorSample, cursor.cursorSample);
    EXPECT_LE(zoom.viewStart + VisibleLength(zoom), c.after.count);
  }
}

}  // namespace
}  // namespace ktv
