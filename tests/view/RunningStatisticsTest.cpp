/*
 * Checks that a running summary fed in pieces agrees with the one-pass ComputeStatistics over the
 * same samples, and that a summary fed nothing yields no result.
 */
#include "view/RunningStatistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

namespace ktv {
namespace {

TEST(RunningStatistics, OnePieceIsTheWindowsSummaryAndPiecesAgree) {
  std::vector<double> samples(250'000);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = std::sin(static_cast<double>(i) * 0.001) * 7.25 + 3.0;
  }
  double max1, min1, mean1, dev1, max2, min2, mean2, dev2;
  ASSERT_TRUE(ComputeStatistics(samples.data(), 250'000, max1, min1, mean1, dev1));
  RunningStatistics whole;
  whole.Add(samples.data(), 250'000);
  ASSERT_TRUE(whole.Result(max2, min2, mean2, dev2));
  // No tolerance here: a single Add of all samples must reproduce the one-pass doubles exactly.
  EXPECT_EQ(std::make_tuple(max1, min1, mean1, dev1), std::make_tuple(max2, min2, mean2, dev2));
  for (uint32_t piece : {1u, 7u, 65'536u, 100'000u}) {
    SCOPED_TRACE(piece);
    RunningStatistics pieces;
    for (uint32_t at = 0; at < 250'000; at += piece) {
      // The last piece may be short: 35,714 pieces of 7 leave 2 samples, and min keeps the read
      // inside the vector.
      pieces.Add(samples.data() + at, std::min(piece, 250'000 - at));
    }
    ASSERT_TRUE(pieces.Result(max2, min2, mean2, dev2));
    EXPECT_EQ(pieces.count(), 250'000u);
    // Extremes stay exact because comparing does not round; sums split differently may.
    EXPECT_EQ(max2, max1);
    EXPECT_EQ(min2, min1);
    EXPECT_NEAR(mean2, mean1, 1e-12 * std::abs(mean1) + 1e-15);
    EXPECT_NEAR(dev2, dev1, 1e-12 * dev1);
  }
  RunningStatistics none;
  EXPECT_FALSE(none.Result(max2, min2, mean2, dev2));
}

}  // namespace
}  // namespace ktv
