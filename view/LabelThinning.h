#pragma once

// Leaving time labels out so that those shown never run into each other:
// every other one, then every fourth, and so on. Labels are counted from
// sample 0, so the choice stays put while the view scrolls; the grid lines
// are all drawn whatever is left out.

#include <array>
#include <cstdint>
#include <span>

namespace ktv {

// Pixel columns of one label's text cell, right excluded.
struct LabelCell {
  int32_t left = 0;
  int32_t right = 0;
};

struct GridLabel {
  uint64_t gridIndex = 0;         // position / spacing: 0, 1, 2, ... from sample 0
  std::array<LabelCell, 2> rows;  // the text above the plot and the one below it
};

// The smallest stride 1, 2, 4, ... for which the labels whose grid index is a
// multiple of it leave at least minGap columns between neighbours in each row.
// labels are in column order.
uint32_t LabelStride(std::span<const GridLabel> labels, int32_t minGap);

inline bool LabelShown(uint64_t gridIndex, uint32_t stride) {
  return gridIndex % stride == 0;
}

}  // namespace ktv
