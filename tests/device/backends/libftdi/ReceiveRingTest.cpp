#include "device/backends/libftdi/ReceiveRing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <vector>

namespace ktv {
namespace {

// A ring of 7, a size no mask can wrap, fed and read in every pair of run
// lengths: the head and the tail pass every position, end on the last byte
// and cross the end, and every byte comes out in the order it went in.
TEST(ReceiveRingTest, GivesBackEveryByteInOrderWhereverTheRunsWrap) {
  constexpr std::size_t kCapacity = 7;
  for (std::size_t put = 1; put <= kCapacity; ++put) {
    for (std::size_t take = 1; take <= kCapacity; ++take) {
      SCOPED_TRACE(testing::Message() << "put " << put << ", take " << take);
      ReceiveRing ring(kCapacity);
      std::deque<uint8_t> model;
      uint8_t next = 0;
      for (int round = 0; round < 3 * static_cast<int>(kCapacity); ++round) {
        std::vector<uint8_t> in;
        for (std::size_t i = 0; i < std::min(put, kCapacity - model.size()); ++i)
          in.push_back(next++);
        ASSERT_TRUE(ring.Put(in.data(), in.size()));
        model.insert(model.end(), in.begin(), in.end());
        std::vector<uint8_t> out(take, 0xEE);
        const std::size_t got = ring.Take(out.data(), take);
        ASSERT_EQ(got, std::min(take, model.size()));
        for (std::size_t i = 0; i < got; ++i) {
          ASSERT_EQ(out[i], model.front()) << "round " << round << ", byte " << i;
          model.pop_front();
        }
        ASSERT_EQ(ring.fill(), model.size());
      }
    }
  }
}

TEST(ReceiveRingTest, RefusesWhatDoesNotFitAndKeepsWhatItHolds) {
  ReceiveRing ring(7);
  const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  uint8_t out[8] = {};
  ASSERT_TRUE(ring.Put(bytes, 4));
  ASSERT_EQ(ring.Take(out, 3), 3u);
  ASSERT_TRUE(ring.Put(bytes + 4, 4));
  EXPECT_FALSE(ring.Put(bytes, 3)) << "two free bytes";
  EXPECT_EQ(ring.fill(), 5u);
  ASSERT_EQ(ring.Take(out, 8), 5u);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 5), (std::vector<uint8_t>{4, 5, 6, 7, 8}));
  ring.Clear();
  EXPECT_EQ(ring.Take(out, 8), 0u);
}

}  // namespace
}  // namespace ktv
