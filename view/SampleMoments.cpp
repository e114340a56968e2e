#include "view/SampleMoments.h"

#include <cmath>

#include "view/MomentsLanes.h"
#include "view/SampleExtremes.h"

namespace ktv {

namespace {

// Knuth's two-sum: s + e == a + b exactly.
DoubleDouble TwoSum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  const double e = (a - (s - bb)) + (b - bb);
  return {s, e};
}

DoubleDouble QuickTwoSum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}

}  // namespace

DoubleDouble AddDD(DoubleDouble a, DoubleDouble b) {
  DoubleDouble s = TwoSum(a.hi, b.hi);
  const DoubleDouble t = TwoSum(a.lo, b.lo);
  s.lo += t.hi;
  s = QuickTwoSum(s.hi, s.lo);
  s.lo += t.lo;
  return QuickTwoSum(s.hi, s.lo);
}

DoubleDouble AddDD(DoubleDouble a, double b) {
  DoubleDouble s = TwoSum(a.hi, b);
  s.lo += a.lo;
  return QuickTwoSum(s.hi, s.lo);
}

DoubleDouble SquareOf(double a) {
  const double p = a * a;
  return {p, std::fma(a, a, -p)};
}

DoubleDouble MulDD(DoubleDouble a, DoubleDouble b) {
  const double p = a.hi * b.hi;
  double e = std::fma(a.hi, b.hi, -p);
  e += a.hi * b.lo + a.lo * b.hi;
  return QuickTwoSum(p, e);
}

DoubleDouble DivDD(DoubleDouble a, double b) {
  const double q1 = a.hi / b;
  // The remainder a - q1 * b, exactly enough for a second quotient digit.
  const double p = q1 * b;
  const double pe = std::fma(q1, b, -p);
  DoubleDouble r = TwoSum(a.hi, -p);
  r.lo -= pe;
  r.lo += a.lo;
  const double q2 = (r.hi + r.lo) / b;
  return QuickTwoSum(q1, q2);
}

void SampleMoments::Add(const double* values, std::size_t n) {
  if (n == 0) {
    return;
  }
  MomentsLanes lanes;
  lanes.Add(values, n);
  SampleMoments more = lanes.Sums();
  const SampleExtremes extremes = FindExtremes(values, n);
  more.maximum = extremes.high;
  more.minimum = extremes.low;
  Merge(more);
}

void SampleMoments::Merge(const SampleMoments& other) {
  if (other.count == 0) {
    return;
  }
  if (count == 0) {
    *this = other;
    return;
  }
  sum = AddDD(sum, other.sum);
  squares = AddDD(squares, other.squares);
  maximum = other.maximum > maximum ? other.maximum : maximum;
  minimum = other.minimum < minimum ? other.minimum : minimum;
  count += other.count;
}

bool MomentsResult(const SampleMoments& moments, double& maximum, double& minimum, double& mean,
                   double& deviation) {
  if (moments.count == 0) {
    return false;
  }
  if (moments.count == 1) {
    maximum = minimum = mean = moments.first;
    deviation = 0.0;
    return true;
  }
  const auto n = static_cast<double>(moments.count);
  const DoubleDouble meanDD = DivDD(moments.sum, n);
  // n - 1 times the variance: the squares less n times the squared mean, in double-double so
  // that a large mean does not cancel away a small deviation.
  const DoubleDouble meanSquares = MulDD(meanDD, moments.sum);
  const DoubleDouble spread =
      AddDD(moments.squares, DoubleDouble{-meanSquares.hi, -meanSquares.lo});
  const double centred = spread.hi + spread.lo;
  maximum = moments.maximum;
  minimum = moments.minimum;
  mean = meanDD.hi + meanDD.lo;
  // A constant run leaves at most rounding dust, never a real negative spread.
  deviation = centred < 0.0 ? 0.0 : std::sqrt(centred / (n - 1.0));
  return true;
}

}  // namespace ktv
