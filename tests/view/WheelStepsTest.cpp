/*
 * Checks how wheel deltas become whole zoom steps when the caller carries the remainder from one
 * event to the next.
 */
#include <climits>
#include <vector>

#include <gtest/gtest.h>

#include "view/WheelSteps.h"

namespace ktv {
namespace {

// Each row a run of events from nothing left over: the steps of each event
// and what is left after the last.
TEST(WheelStepsTest, DeltasAddUpToWholeNotchesInTheWheelsOwnDirection) {
  struct Event {
    int delta;
    bool inverted;
  };
  // A change of direction drops the remainder: after 100, a delta of -120 gives a full step out,
  // where keeping it would leave -20 and no step. Inversion is applied before the direction is
  // compared, so 60 and then an inverted -60 add up to 120. INT_MIN has no positive int
  // counterpart, so inverting it must not overflow; the plain INT_MIN then leaves -8, as 17895697
  // * 120 is 8 short of 2^31.
  const struct {
    const char* name;
    std::vector<Event> events;
    std::vector<int> steps;
    int left;
  } cases[] = {
      {"a notch in", {{120, false}}, {1}, 0},
      {"a notch out", {{-120, false}}, {-1}, 0},
      {"three notches at once", {{360, false}}, {3}, 0},
      {"a notch and a half", {{180, false}, {60, false}}, {1, 1}, 0},
      {"a touchpad's small parts",
       {{40, false}, {40, false}, {39, false}, {1, false}},
       {0, 0, 0, 1},
       0},
      {"parts out", {{-50, false}, {-50, false}, {-50, false}}, {0, 0, -1}, -30},
      {"back drops the other way's part", {{100, false}, {-120, false}}, {0, -1}, 0},
      {"back by a part only", {{100, false}, {-30, false}}, {0, 0}, -30},
      {"out then in", {{-90, false}, {150, false}}, {0, 1}, 30},
      {"inverted in is out", {{120, true}}, {-1}, 0},
      {"inverted parts", {{-60, true}, {-60, true}}, {0, 1}, 0},
      {"inverted after plain, same way on the wheel", {{60, false}, {-60, true}}, {0, 1}, 0},
      {"nothing", {{0, false}, {0, true}}, {0, 0}, 0},
      {"the largest deltas",
       {{INT_MIN, true}, {INT_MIN, false}},
       {INT_MAX / 120, -(INT_MAX / 120)},
       -8},
  };
  for (const auto& c : cases) {
    int left = 0;
    std::vector<int> steps;
    for (const Event& e : c.events) {
      const WheelSteps wheel = AddWheelDelta(left, e.delta, e.inverted);
      steps.push_back(wheel.steps);
      left = wheel.remainder;
      // A remainder of a whole notch would be a step withheld.
      EXPECT_LT(left < 0 ? -left : left, kWheelNotch) << c.name;
    }
    EXPECT_EQ(steps, c.steps) << c.name;
    EXPECT_EQ(left, c.left) << c.name;
  }
}

}  // namespace
}  // namespace ktv
