// Stored samples widened to volts in the caller's buffer, in place: every encoding, the values
// at the edges of each, across the decoder's internal chunks.
#include "files/SampleEncoding.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "WavBytes.h"

namespace ktv {
namespace {

// The stored bytes at the place DecodeInPlace reads them from, then decoded.
std::vector<double> Decode(const SampleFormat& format, const std::string& stored) {
  const std::size_t count = stored.size() / StoredSampleBytes(format.encoding);
  std::vector<double> room(count, -12345.0);
  std::memcpy(reinterpret_cast<char*>(room.data()) + StoredBytesOffset(format.encoding, count),
              stored.data(), stored.size());
  DecodeInPlace(format, room.data(), count);
  return room;
}

TEST(SampleEncoding, EveryEncodingDecodesInPlaceToTheExactVolts) {
  const float floatEdges[] = {0.0f,
                              -0.0f,
                              1.5f,
                              std::numeric_limits<float>::denorm_min(),
                              std::numeric_limits<float>::max(),
                              -std::numeric_limits<float>::infinity(),
                              std::bit_cast<float>(0x7FC01234u)};
  const double doubleEdges[] = {-0.0, 1e-310, std::numeric_limits<double>::max(),
                                std::bit_cast<double>(0x7FF8000000000123ull)};
  // Long enough to cross the decoder's chunks, each edge value at many places.
  std::vector<float> floats;
  std::vector<double> doubles;
  std::vector<int32_t> codes16;
  std::vector<int32_t> codes24;
  for (int i = 0; i < 1500; ++i) {
    floats.push_back(floatEdges[i % 7]);
    doubles.push_back(doubleEdges[i % 4]);
    codes16.push_back(i % 3 == 0 ? -32768 : i % 3 == 1 ? 32767 : i - 750);
    codes24.push_back(i % 3 == 0 ? -8388608 : i % 3 == 1 ? 8388607 : (i - 750) * 1000);
  }
  const auto bits = [](const std::vector<double>& values) {
    std::vector<uint64_t> out;
    for (double v : values) {
      out.push_back(std::bit_cast<uint64_t>(v));
    }
    return out;
  };
  std::vector<double> widened(floats.begin(), floats.end());
  EXPECT_EQ(bits(Decode({SampleEncoding::kFloat32, 1.0}, test::Floats32(floats))), bits(widened));
  EXPECT_EQ(bits(Decode({SampleEncoding::kFloat64, 1.0}, test::Floats64(doubles))), bits(doubles));
  const double volts16 = 10.0 / 32768;
  const double volts24 = 2.5 / 8388608;
  std::vector<double> expected16;
  std::vector<double> expected24;
  for (std::size_t i = 0; i < codes16.size(); ++i) {
    expected16.push_back(codes16[i] * 10.0 / 32768);
    expected24.push_back(codes24[i] * 2.5 / 8388608);
  }
  EXPECT_EQ(Decode({SampleEncoding::kInt16, volts16}, test::Codes16(codes16)), expected16);
  EXPECT_EQ(Decode({SampleEncoding::kInt24, volts24}, test::Codes24(codes24)), expected24);
  EXPECT_EQ(expected16[0], -10.0);
  EXPECT_EQ(expected24[0], -2.5);
}

}  // namespace
}  // namespace ktv
