// Stepping through markers from the cursor, and where a new one goes.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "view/measure/MarkerList.h"

namespace ktv {
namespace {

// Keeps a list of markers sorted by position and steps through it from a cursor. InsertMarker
// returns the index where the marker went, and NextMarker and PreviousMarker return indices into
// that order, or nullopt past either end.
TEST(MarkerList, InsertsInOrderAndStepsFromAnyPosition) {
  std::vector<Marker> markers;
  EXPECT_EQ(InsertMarker(markers, {50, "b"}), 0u);
  EXPECT_EQ(InsertMarker(markers, {10, "a"}), 0u);
  EXPECT_EQ(InsertMarker(markers, {50, "c"}), 2u);  // after the one already at 50
  EXPECT_EQ(InsertMarker(markers, {90, "d"}), 3u);
  const std::vector<Marker> expected = {{10, "a"}, {50, "b"}, {50, "c"}, {90, "d"}};
  EXPECT_EQ(markers, expected);
  const struct {
    int64_t position;
    std::optional<std::size_t> next;
    std::optional<std::size_t> previous;
  } steps[] = {
      {0, 0, std::nullopt},  {10, 1, std::nullopt},   {11, 1, 0}, {50, 3, 0}, {51, 3, 2},
      {90, std::nullopt, 2}, {1000, std::nullopt, 3},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.position);
    // Steps are strict: from 50 both markers there are skipped, giving 3 and 0, so repeated steps
    // cannot stick.
    EXPECT_EQ(NextMarker(markers, s.position), s.next);
    EXPECT_EQ(PreviousMarker(markers, s.position), s.previous);
  }
  EXPECT_EQ(NextMarker({}, 5), std::nullopt);
  EXPECT_EQ(PreviousMarker({}, 5), std::nullopt);
}

TEST(MarkerList, ANewMarkerTakesTheFirstFreeNumber) {
  EXPECT_EQ(DefaultMarkerName({}), "M1");
  // The number goes by the names alone, not by position or list order: M1 and M3 leave M2 free.
  EXPECT_EQ(DefaultMarkerName({{1, "M1"}, {2, "M3"}, {3, "start"}}), "M2");
  EXPECT_EQ(DefaultMarkerName({{1, "M2"}, {2, "M1"}}), "M3");
}

}  // namespace
}  // namespace ktv
