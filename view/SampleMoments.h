#pragma once

// Count, sum, sum of squares, maximum and minimum of a run of samples, kept so that any
// number of pieces merge without loss: the sums are double-double (an unevaluated sum of
// two doubles), each square is exact, so the statistics of a selection of any length come
// out exact at the printed digit whatever order its pieces were added in.

#include <cstddef>
#include <cstdint>

namespace ktv {

// hi + lo with |lo| at most half an ulp of hi.
struct DoubleDouble {
  double hi = 0.0;
  double lo = 0.0;
};

DoubleDouble AddDD(DoubleDouble a, DoubleDouble b);
DoubleDouble AddDD(DoubleDouble a, double b);
DoubleDouble MulDD(DoubleDouble a, DoubleDouble b);
DoubleDouble DivDD(DoubleDouble a, double b);
// a * a, exact.
DoubleDouble SquareOf(double a);

struct SampleMoments {
  int64_t count = 0;
  DoubleDouble sum;
  DoubleDouble squares;
  double maximum = 0.0;
  double minimum = 0.0;
  double first = 0.0;  // a single sample is its own mean, even a NaN or -0

  void Add(const double* values, std::size_t n);
  void Merge(const SampleMoments& other);
};

// The summary of the moments as ComputeStatistics gives it: mean and sample standard
// deviation (n - 1). False for no samples.
bool MomentsResult(const SampleMoments& moments, double& maximum, double& minimum, double& mean,
                   double& deviation);

}  // namespace ktv
