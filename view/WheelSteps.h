#pragma once

// Wheel turns as whole steps of the zoom ladder. A wheel reports 120 for a
// notch; high-resolution wheels and touchpads report a notch in parts, which
// add up to a step.

namespace ktv {

// One notch of a wheel.
constexpr int kWheelNotch = 120;

struct WheelSteps {
  int steps = 0;      // > 0 towards the user's "in", < 0 "out"
  int remainder = 0;  // the part of a notch still owed, carried to the next event
};

// A delta added to what is left of earlier events. Turning back drops what was
// left of the other way, so a notch back is a step back at once. An inverted
// delta (natural scrolling) is turned round first: the zoom follows the
// wheel's own direction, whatever the system does to scrolling.
WheelSteps AddWheelDelta(int remainder, int delta, bool inverted);

}  // namespace ktv
