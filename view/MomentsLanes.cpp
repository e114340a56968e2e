#include "view/MomentsLanes.h"

#include <cstring>

namespace ktv {

namespace {

constexpr std::size_t kLanes = MomentsLanes::kLanes;

// Two lanes side by side (GCC's and Clang's vector extension, the width of SSE2): plain IEEE
// operations element by element, so each lane's bits are those of the scalar step.
using Pair = double __attribute__((vector_size(2 * sizeof(double))));
static_assert(kLanes == 4, "the lanes are two pairs");

// One sample into its lane, for a double and for a pair alike, so that both give the same
// bits. The sum is a two-sum (its rounding error kept); the square's rounding error comes
// exactly from Dekker's product: x split into two halves of 26 bits (Veltkamp), whose
// products a double holds exactly. That holds for any x whose square neither overflows nor
// leaves the normal numbers (every float, every voltage); a float's low half is 0.
template <typename T>
inline void Step(T& sum, T& sumError, T& squares, T& squaresError, T x) {
  const T s = sum + x;
  const T sb = s - sum;
  sumError += (sum - (s - sb)) + (x - sb);
  sum = s;
  const T p = x * x;
  const T split = x * 134217729.0;  // 2^27 + 1
  const T xHigh = split - (split - x);
  const T xLow = x - xHigh;
  const T pe = ((xHigh * xHigh - p) + (xHigh + xHigh) * xLow) + xLow * xLow;
  const T q = squares + p;
  const T qb = q - squares;
  squaresError += ((squares - (q - qb)) + (p - qb)) + pe;
  squares = q;
}

struct PairSums {
  Pair sum;
  Pair sumError;
  Pair squares;
  Pair squaresError;

  void Load(const double* sums, const double* sumErrors, const double* squareSums,
            const double* squareErrors) {
    std::memcpy(&sum, sums, sizeof sum);
    std::memcpy(&sumError, sumErrors, sizeof sumError);
    std::memcpy(&squares, squareSums, sizeof squares);
    std::memcpy(&squaresError, squareErrors, sizeof squaresError);
  }
  void Store(double* sums, double* sumErrors, double* squareSums, double* squareErrors) const {
    std::memcpy(sums, &sum, sizeof sum);
    std::memcpy(sumErrors, &sumError, sizeof sumError);
    std::memcpy(squareSums, &squares, sizeof squares);
    std::memcpy(squareErrors, &squaresError, sizeof squaresError);
  }
  void Add(const double* values) {
    Pair x;
    std::memcpy(&x, values, sizeof x);
    Step(sum, sumError, squares, squaresError, x);
  }
};

}  // namespace

MomentsLanes::MomentsLanes(const SampleMoments& start) {
  count_ = start.count;
  first_ = start.first;
  sum_[0] = start.sum.hi;
  sumError_[0] = start.sum.lo;
  squares_[0] = start.squares.hi;
  squaresError_[0] = start.squares.lo;
}

void MomentsLanes::Add(const double* values, std::size_t n) {
  if (n == 0) {
    return;
  }
  if (count_ == 0) {
    first_ = values[0];
  }
  // Up to lane 0, whole rounds of the lanes, then the rest: each sample in its own lane.
  std::size_t lane = static_cast<std::size_t>(count_) % kLanes;
  std::size_t i = 0;
  const auto one = [&](double x) {
    Step(sum_[lane], sumError_[lane], squares_[lane], squaresError_[lane], x);
    lane = (lane + 1) % kLanes;
  };
  for (; lane != 0 && i < n; ++i) {
    one(values[i]);
  }
  PairSums first;
  PairSums second;
  first.Load(sum_, sumError_, squares_, squaresError_);
  second.Load(sum_ + 2, sumError_ + 2, squares_ + 2, squaresError_ + 2);
  for (; i + kLanes <= n; i += kLanes) {
    first.Add(values + i);
    second.Add(values + i + 2);
  }
  first.Store(sum_, sumError_, squares_, squaresError_);
  second.Store(sum_ + 2, sumError_ + 2, squares_ + 2, squaresError_ + 2);
  for (; i < n; ++i) {
    one(values[i]);
  }
  count_ += static_cast<int64_t>(n);
}

SampleMoments MomentsLanes::Sums() const {
  SampleMoments moments;
  if (count_ == 0) {
    return moments;
  }
  moments.count = count_;
  moments.first = first_;
  for (std::size_t j = 0; j < kLanes; ++j) {
    moments.sum = AddDD(AddDD(moments.sum, sum_[j]), sumError_[j]);
    moments.squares = AddDD(AddDD(moments.squares, squares_[j]), squaresError_[j]);
  }
  return moments;
}

}  // namespace ktv
