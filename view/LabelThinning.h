#pragma once

// Leaving time labels out so that those shown stand apart: every other one,
// then every fourth, and so on. The choice is made once for a zoom level, from
// the widest label of the level and the closest any two lines of it come, and
// labels are counted from sample 0, so nothing jumps while the view scrolls;
// the grid lines are all drawn whatever is left out.

#include <cstdint>
#include <vector>

#include "view/PlotGeometry.h"
#include "view/ZoomState.h"

namespace ktv {

// The grid positions of a level whose labels are the widest: the last ones
// before sampleCount, which have the most digits, and enough of them that one
// has the most decimals too (among ten multiples of the spacing in a row, one
// ends in no more zeros than the spacing itself). Last first.
std::vector<uint64_t> WidestLabelCandidates(uint64_t sampleCount, uint64_t spacing);

// The fewest columns between two grid lines `step` samples apart that are in
// view together, over every view of the zoom's current level within
// sampleCount (viewStart is ignored).
int64_t LeastLineDistance(const PlotGeometry& geometry, const ZoomState& zoom, uint64_t sampleCount,
                          uint64_t step);

// The smallest stride 1, 2, 4, ... at which labels no wider than `widest`
// columns, centred on their lines, leave at least `gap` blank columns (one at
// least) between neighbours in every view of the zoom's current level. Labels
// closer than a space of their font read as one word.
uint32_t LevelLabelStride(const PlotGeometry& geometry, const ZoomState& zoom, uint64_t sampleCount,
                          int32_t widest, int32_t gap);

inline bool LabelShown(uint64_t gridIndex, uint32_t stride) {
  return gridIndex % stride == 0;
}

}  // namespace ktv
