#pragma once

// The sums of a run of samples (count, sum, sum of squares) added in independent lanes, the
// run's sample i in lane i % kLanes: no addition waits for the one before it, so the sums
// run at the speed of the vector unit instead of the latency of one long chain. Each lane's
// sum is compensated (two-sum: the rounding error of every addition kept in a second sum)
// and each square exact (Dekker's product), which makes them as exact as the double-double
// sums they reduce to. A sample's lane depends only on its place
// in the run, so a run added in pieces of any size gives the same bits as the run at once.

#include <cstddef>
#include <cstdint>

#include "view/SampleMoments.h"

namespace ktv {

class MomentsLanes {
 public:
  static constexpr std::size_t kLanes = 4;

  MomentsLanes() = default;
  // Going on from moments summed elsewhere: what follows is added as exactly, though not to
  // the bits the whole run added here would give.
  explicit MomentsLanes(const SampleMoments& start);

  void Add(const double* values, std::size_t n);
  int64_t count() const { return count_; }
  // The count, first sample and sums, the lanes reduced in their order, so that the same
  // lanes always give the same bits; the extremes are left to the caller.
  SampleMoments Sums() const;

 private:
  int64_t count_ = 0;
  double first_ = 0.0;
  double sum_[kLanes] = {};
  double sumError_[kLanes] = {};
  double squares_[kLanes] = {};
  double squaresError_[kLanes] = {};
};

}  // namespace ktv
