#include <vector>

#include <gtest/gtest.h>

#include "view/LabelThinning.h"

namespace ktv {
namespace {

// count labels from grid index `first`, one every `pitch` columns, with the
// given widths in the upper and lower row, centred on their column.
std::vector<GridLabel> Row(uint64_t first, int count, int pitch, int upperWidth, int lowerWidth) {
  std::vector<GridLabel> labels;
  for (int i = 0; i < count; ++i) {
    const int x = 100 + i * pitch;
    labels.push_back({first + static_cast<uint64_t>(i),
                      {LabelCell{x - upperWidth / 2, x - upperWidth / 2 + upperWidth},
                       LabelCell{x - lowerWidth / 2, x - lowerWidth / 2 + lowerWidth}}});
  }
  return labels;
}

TEST(LabelThinningTest, StrideIsTheFirstPowerOfTwoThatLeavesTheGapInBothRows) {
  const struct {
    const char* name;
    std::vector<GridLabel> labels;
    int minGap;
    uint32_t stride;
  } cases[] = {
      {"no labels", {}, 6, 1},
      {"one wide label", Row(0, 1, 10, 500, 500), 6, 1},
      {"room to spare", Row(0, 12, 60, 40, 20), 6, 1},
      {"exactly the gap", Row(0, 12, 46, 40, 20), 6, 1},
      {"one column short of the gap", Row(0, 12, 45, 40, 20), 6, 2},
      {"overlapping time texts", Row(0, 16, 47, 48, 12), 6, 2},
      {"only the lower row collides", Row(0, 16, 47, 12, 48), 6, 2},
      {"every fourth", Row(0, 16, 30, 80, 12), 6, 4},
      {"every eighth", Row(3, 40, 10, 70, 12), 6, 8},
      {"touching cells with no gap asked", Row(0, 8, 40, 40, 40), 0, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LabelStride(c.labels, c.minGap), c.stride) << c.name;
  }
}

// A view scrolled to an odd grid index keeps the labels of even indexes, the
// same ones it shows before the scroll, and never checks a hidden label.
TEST(LabelThinningTest, ShownLabelsAreCountedFromSampleZero) {
  std::vector<GridLabel> labels = Row(7, 9, 47, 48, 12);
  // A hidden label may overlap anything: only neighbours that are shown count.
  labels[2].rows[0] = LabelCell{-1000, 1000};  // grid index 9
  ASSERT_EQ(LabelStride(labels, 6), 2u);
  std::vector<uint64_t> shown;
  for (const GridLabel& label : labels) {
    if (LabelShown(label.gridIndex, 2)) {
      shown.push_back(label.gridIndex);
    }
  }
  EXPECT_EQ(shown, (std::vector<uint64_t>{8, 10, 12, 14}));
  EXPECT_TRUE(LabelShown(0, 1u << 20));
}

}  // namespace
}  // namespace ktv
