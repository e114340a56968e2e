#pragma once

// The lowest and highest volts a trigger search has seen while it waits, published as it
// goes, so a run that waits for ever can say what the signal does instead (the window's
// banner tooltip, the tool's progress line).

#include <atomic>

namespace ktv {

class SignalRange {
 public:
  // Before a run, while no search writes: nothing seen.
  void Reset();
  // The search's thread only: one converted frame.
  void Add(double volts);
  // Any thread: false until the first frame; then the range of the frames so far. Each
  // bound comes from frames seen, so lowest <= highest holds even while the search adds.
  bool Read(double& lowest, double& highest) const;

 private:
  // The search's own copies, so a frame inside the range costs no atomic store.
  double lowestSeen_ = 0.0;
  double highestSeen_ = 0.0;
  bool anySeen_ = false;
  // Search -> readers; seen_ is raised (release) after both bounds hold a frame.
  std::atomic<double> lowest_{0.0};
  std::atomic<double> highest_{0.0};
  std::atomic<bool> seen_{false};
};

}  // namespace ktv
