#pragma once

// The view of a recording that grows while it is shown (a file its recorder is still
// writing): the whole recording stays whole; a zoomed view keeps about the length the user
// chose, and follows the end when it showed the end.

#include <cstdint>

#include "view/CursorState.h"
#include "view/ZoomState.h"

namespace ktv {

// The ladder rebuilt for newCount (>= oldCount, the count it was built for). At level 0 the
// view is the whole recording again. Deeper, the rung whose length is nearest the old one
// (the longer of two as near), the view at the end if it reached oldCount, else where it
// started, held inside the recording. The cursor keeps its sample, the end position
// following the end; one the view left behind comes to the view's nearest edge.
void FollowGrowth(ZoomState& zoom, CursorState& cursor, uint64_t oldCount, uint64_t newCount,
                  int32_t columnCount);

}  // namespace ktv
