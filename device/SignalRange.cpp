/*
 * Keeps a running minimum and maximum in plain members for the searching thread and copies a bound
 * to its atomic when that bound moves, so readers get the range without a lock.
 */
#include "device/SignalRange.h"

namespace ktv {

void SignalRange::Reset() {
  anySeen_ = false;
  seen_.store(false, std::memory_order_release);
}

void SignalRange::Add(double volts) {
  if (!anySeen_) {
    anySeen_ = true;
    lowestSeen_ = volts;
    highestSeen_ = volts;
    lowest_.store(volts, std::memory_order_relaxed);
    highest_.store(volts, std::memory_order_relaxed);
    seen_.store(true, std::memory_order_release);
    return;
  }
  // After the first frame lowest <= highest holds, so a frame moves one bound at most: after 1.0,
  // a 0.5 moves the lowest alone.
  if (volts < lowestSeen_) {
    lowestSeen_ = volts;
    lowest_.store(volts, std::memory_order_relaxed);
  } else if (volts > highestSeen_) {
    highestSeen_ = volts;
    highest_.store(volts, std::memory_order_relaxed);
  }
}

bool SignalRange::Read(double& lowest, double& highest) const {
  if (!seen_.load(std::memory_order_acquire)) {
    return false;
  }
  lowest = lowest_.load(std::memory_order_relaxed);
  highest = highest_.load(std::memory_order_relaxed);
  return true;
}

}  // namespace ktv
