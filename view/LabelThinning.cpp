#include "view/LabelThinning.h"

#include <cstddef>

namespace ktv {

namespace {

bool Collide(std::span<const GridLabel> labels, uint32_t stride, int32_t minGap) {
  const GridLabel* previous = nullptr;
  for (const GridLabel& label : labels) {
    if (!LabelShown(label.gridIndex, stride)) {
      continue;
    }
    if (previous != nullptr) {
      for (std::size_t row = 0; row < label.rows.size(); ++row) {
        if (label.rows[row].left - previous->rows[row].right < minGap) {
          return true;
        }
      }
    }
    previous = &label;
  }
  return false;
}

}  // namespace

uint32_t LabelStride(std::span<const GridLabel> labels, int32_t minGap) {
  uint32_t stride = 1;
  // Long before 2^31 only the label of grid index 0 is left, which collides with nothing.
  while (stride < (uint32_t{1} << 31) && Collide(labels, stride, minGap)) {
    stride *= 2;
  }
  return stride;
}

}  // namespace ktv
