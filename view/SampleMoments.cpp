#include "view/SampleMoments.h"

#include <cmath>
#include <limits>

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

namespace {

// Samples summed in plain doubles before they join the double-double totals: few enough
// that the rounding within a block stays far below the printed digit.
constexpr std::size_t kBlock = 1024;

// One block: its deviations d from its first sample c, summed in four lanes, then added to
// the totals as m c + sum(d) and m c^2 + 2 c sum(d) + sum(d^2), the c terms exact. Beside a
// nearby c the d are exact (Sterbenz) and small, so a large level does not drown a small
// deviation.
void AddBlock(const double* values, std::size_t m, DoubleDouble& sum, DoubleDouble& squares,
              double& high, double& low) {
  const double c = values[0];
  double s[4] = {0, 0, 0, 0};
  double q[4] = {0, 0, 0, 0};
  double hi[4] = {high, high, high, high};
  double lo[4] = {low, low, low, low};
  std::size_t i = 0;
  for (; i + 4 <= m; i += 4) {
    for (std::size_t k = 0; k < 4; ++k) {
      const double x = values[i + k];
      const double d = x - c;
      s[k] += d;
      q[k] += d * d;
      hi[k] = x > hi[k] ? x : hi[k];
      lo[k] = x < lo[k] ? x : lo[k];
    }
  }
  for (; i < m; ++i) {
    const double x = values[i];
    const double d = x - c;
    s[0] += d;
    q[0] += d * d;
    hi[0] = x > hi[0] ? x : hi[0];
    lo[0] = x < lo[0] ? x : lo[0];
  }
  const double sd = (s[0] + s[1]) + (s[2] + s[3]);
  const double qd = (q[0] + q[1]) + (q[2] + q[3]);
  for (std::size_t k = 0; k < 4; ++k) {
    high = hi[k] > high ? hi[k] : high;
    low = lo[k] < low ? lo[k] : low;
  }
  const auto count = static_cast<double>(m);
  sum = AddDD(AddDD(sum, MulDD(DoubleDouble{c, 0.0}, DoubleDouble{count, 0.0})), sd);
  const DoubleDouble cross = MulDD(DoubleDouble{2.0 * c, 0.0}, DoubleDouble{sd, 0.0});
  squares = AddDD(AddDD(AddDD(squares, MulDD(SquareOf(c), DoubleDouble{count, 0.0})), cross), qd);
}

// A block whose first sample is not finite: each sample on its own, as the plain sums would.
void AddEach(const double* values, std::size_t m, DoubleDouble& sum, DoubleDouble& squares,
             double& high, double& low) {
  for (std::size_t i = 0; i < m; ++i) {
    const double value = values[i];
    sum = AddDD(sum, value);
    squares = AddDD(squares, SquareOf(value));
    high = value > high ? value : high;
    low = value < low ? value : low;
  }
}

}  // namespace

void SampleMoments::Add(const double* values, std::size_t n) {
  if (n == 0) {
    return;
  }
  double high = count == 0 ? -std::numeric_limits<double>::infinity() : maximum;
  double low = count == 0 ? std::numeric_limits<double>::infinity() : minimum;
  if (count == 0) {
    first = values[0];
  }
  for (std::size_t at = 0; at < n; at += kBlock) {
    const std::size_t m = n - at < kBlock ? n - at : kBlock;
    if (std::isfinite(values[at])) {
      AddBlock(values + at, m, sum, squares, high, low);
    } else {
      AddEach(values + at, m, sum, squares, high, low);
    }
  }
  maximum = high;
  minimum = low;
  count += static_cast<int64_t>(n);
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
