#include "view/WheelSteps.h"

#include <cstdint>

namespace ktv {

WheelSteps AddWheelDelta(int remainder, int delta, bool inverted) {
  // 64-bit: a flipped INT_MIN, or a huge delta plus the remainder, stays exact.
  const int64_t turn = inverted ? -int64_t{delta} : int64_t{delta};
  int64_t total = int64_t{remainder};
  if ((turn > 0 && total < 0) || (turn < 0 && total > 0)) {
    total = 0;
  }
  total += turn;
  // Division truncates towards zero: what is left keeps the turn's sign.
  return {static_cast<int>(total / kWheelNotch), static_cast<int>(total % kWheelNotch)};
}

}  // namespace ktv
