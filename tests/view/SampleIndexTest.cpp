#include "view/SampleIndex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "tests/view/RandomRecording.h"
#include "view/SampleExtremes.h"
#include "view/Statistics.h"

namespace ktv {
namespace {

using test::RandomRecording;

SampleIndex IndexOf(const std::vector<double>& samples) {
  SampleIndex index;
  index.Append(samples.data(), samples.size());
  return index;
}

// The extremes as the definition reads them, sample by sample.
SampleExtremes Literal(const std::vector<double>& samples, uint64_t first, uint64_t end) {
  SampleExtremes e;
  for (uint64_t i = first; i < end; ++i) {
    const double v = samples[i];
    if (std::isnan(v)) {
      e.hasNaN = true;
    } else {
      e.high = std::max(e.high, v);
      e.low = std::min(e.low, v);
    }
  }
  return e;
}

// What the index covers of the range joined to the samples it leaves out.
SampleExtremes FromIndex(const SampleIndex& index, const std::vector<double>& samples,
                         uint64_t first, uint64_t end, SampleIndex::Covered& covered) {
  SampleExtremes e;
  covered = index.Extremes(first, end, e);
  MergeExtremes(e, Literal(samples, first, covered.first));
  MergeExtremes(e, Literal(samples, covered.end, end));
  return e;
}

void ExpectSame(const SampleExtremes& want, const SampleExtremes& got) {
  EXPECT_EQ(got.hasNaN, want.hasNaN);
  EXPECT_EQ(got.high, want.high);
  EXPECT_EQ(got.low, want.low);
}

// The same payload and the same answers, the upper levels (which no payload holds)
// included: ranges of every length, from single blocks to the whole.
void ExpectSameIndex(const SampleIndex& want, const SampleIndex& got) {
  ASSERT_EQ(got.Serialise(), want.Serialise());
  std::mt19937 rng(1);
  std::uniform_int_distribution<uint64_t> at(0, want.count());
  for (int r = 0; r < 300; ++r) {
    uint64_t first = at(rng);
    uint64_t end = r % 3 == 0 ? want.count() : at(rng);
    if (end < first) {
      std::swap(first, end);
    }
    SampleExtremes a;
    SampleExtremes b;
    const SampleIndex::Covered covered = want.Extremes(first, end, a);
    const SampleIndex::Covered same = got.Extremes(first, end, b);
    ASSERT_EQ(same.first, covered.first);
    ASSERT_EQ(same.end, covered.end);
    ExpectSame(a, b);
  }
}

// The summaries of two sets of moments: the same extremes, mean and deviation within
// tolerance, the same texts.
void ExpectSameSummary(const SampleMoments& want, const SampleMoments& got, double tolerance) {
  double a[4];
  double b[4];
  ASSERT_TRUE(MomentsResult(want, a[0], a[1], a[2], a[3]));
  ASSERT_TRUE(MomentsResult(got, b[0], b[1], b[2], b[3]));
  EXPECT_EQ(b[0], a[0]);  // maximum
  EXPECT_EQ(b[1], a[1]);  // minimum
  EXPECT_NEAR(b[2], a[2], tolerance);
  EXPECT_NEAR(b[3], a[3], tolerance);
  SummaryTexts wantTexts;
  SummaryTexts gotTexts;
  FormatSummaryTexts(a[0], a[1], a[2], a[3], wantTexts);
  FormatSummaryTexts(b[0], b[1], b[2], b[3], gotTexts);
  EXPECT_EQ(gotTexts.dcAverage, wantTexts.dcAverage);
  EXPECT_EQ(gotTexts.acRms, wantTexts.acRms);
}

// Random ranges of recordings whose lengths sit on and beside every block size, with NaN,
// infinities and values beyond float's range mixed in: the index's part plus the samples
// it leaves out are the range's extremes, and it leaves out less than a block at each end.
TEST(SampleIndexTest, ExtremesOfAnyRangeAreThoseOfItsSamples) {
  std::mt19937 rng(17);
  const uint64_t lengths[] = {1,     2,     255,   256,   257,    4095,    4096,   4097,
                              65535, 65536, 65537, 70000, 300001, 1048576, 1048579};
  for (const uint64_t count : lengths) {
    const std::vector<double> samples = RandomRecording(rng, count, 1000);
    const SampleIndex index = IndexOf(samples);
    ASSERT_EQ(index.count(), count);
    std::uniform_int_distribution<uint64_t> at(0, count);
    for (int r = 0; r < 200; ++r) {
      uint64_t first = at(rng);
      uint64_t end = at(rng);
      if (r < 4) {  // the whole, and ranges reaching either end
        first = r == 2 ? first : 0;
        end = r == 1 ? end : count;
      }
      if (end < first) {
        std::swap(first, end);
      }
      SCOPED_TRACE(testing::Message() << count << " samples, [" << first << ", " << end << ")");
      SampleIndex::Covered covered;
      ExpectSame(Literal(samples, first, end), FromIndex(index, samples, first, end, covered));
      ASSERT_LE(first, covered.first);
      ASSERT_LE(covered.first, covered.end);
      ASSERT_LE(covered.end, end);
      if (covered.first != covered.end) {
        EXPECT_LT(covered.first - first, SampleIndex::kBlock);
        EXPECT_LT(end - covered.end, end == count ? 1 : SampleIndex::kBlock);
      } else {
        EXPECT_LT(end - first, 2 * SampleIndex::kBlock);
      }
    }
  }
}

// A lone spike up and one down in a flat recording are the extremes of every range that
// holds them, and a NaN beside them is seen by exactly the ranges that hold it, wherever they
// sit among the blocks of each level: in the first block, in the first and last of a block
// of the level above, under the last blocks of each level, at the end. Floats and doubles.
TEST(SampleIndexTest, ALoneSpikeIsTheExtremeOfEveryRangeThatHoldsIt) {
  const uint64_t fine = SampleIndex::kBlock;
  const uint64_t fan = uint64_t{1} << SampleIndex::kFanShift;
  // Every level ends in a block that holds fewer than 16 of the one below.
  const uint64_t count = 2 * fan * fan * fine + 3 * fan * fine + 5 * fine + 77;
  const uint64_t blocks = (count + fine - 1) / fine;
  std::vector<uint64_t> spikes = {0, fine, (fan - 1) * fine, fan * fine, count - 3};
  for (uint64_t b = blocks / fan * fan; b < blocks; ++b) {
    spikes.push_back(b * fine);  // each finest block under the last one above
  }
  for (uint64_t b = 0; b < blocks; b += fan + 1) {
    spikes.push_back(b * fine + 100);  // a block at each place under one above
  }
  for (const double height : {1.0, 1.0 + 1e-9}) {
    for (const uint64_t at : spikes) {
      SCOPED_TRACE(testing::Message() << "spike " << height << " at " << at);
      std::vector<double> samples(count, 0.25);
      samples[at] = height;
      samples[at + 1] = -height;
      samples[at + 2] = std::nan("");
      const SampleIndex index = IndexOf(samples);
      ASSERT_EQ(index.wide(), height != 1.0);
      for (const auto& [first, end] : {std::pair<uint64_t, uint64_t>{0, count},
                                       {at / 4096 * 4096, count},
                                       {0, at + 2},
                                       {at - at % fine, std::min(count, at + 2 + fine)}}) {
        SCOPED_TRACE(testing::Message() << "[" << first << ", " << end << ")");
        SampleIndex::Covered covered;
        const SampleExtremes got = FromIndex(index, samples, first, end, covered);
        EXPECT_EQ(got.high, height);
        EXPECT_EQ(got.low, -height);
        EXPECT_EQ(got.hasNaN, end > at + 2);
      }
    }
  }
}

// However a recording arrives (one piece, pieces of any size as a followed file grows, or
// pieces built apart on 65,536-sample boundaries and joined), the index is the same.
TEST(SampleIndexTest, PiecesAppendedOrJoinedGiveTheSameIndex) {
  std::mt19937 rng(3);
  const std::vector<double> samples = RandomRecording(rng, 300000, 700);
  const SampleIndex whole = IndexOf(samples);

  SampleIndex appended;
  std::uniform_int_distribution<std::size_t> piece(0, 3000);
  for (std::size_t at = 0; at < samples.size();) {
    const std::size_t n = std::min(piece(rng), samples.size() - at);
    appended.Append(samples.data() + at, n);
    at += n;
  }
  ExpectSameIndex(whole, appended);

  SampleIndex joined;
  for (std::size_t at = 0; at < samples.size(); at += 2 * SampleIndex::kJoinAlignment) {
    const std::size_t n =
        std::min<std::size_t>(2 * SampleIndex::kJoinAlignment, samples.size() - at);
    SampleIndex part;
    part.Append(samples.data() + at, n);
    ASSERT_TRUE(joined.Join(part));
  }
  ExpectSameIndex(whole, joined);

  // Behind a count off the alignment a piece cannot join: its blocks would not line up.
  SampleIndex head;
  head.Append(samples.data(), 1000);
  const std::vector<uint8_t> before = head.Serialise();
  SampleIndex tail;
  tail.Append(samples.data() + 1000, 5000);
  EXPECT_FALSE(head.Join(tail));
  EXPECT_EQ(head.Serialise(), before);
}

// A float file's extremes stay floats; one sample that is no float turns the whole index to
// doubles, whichever piece it came in, and every extreme stays exact.
TEST(SampleIndexTest, ExtremesAreFloatsUntilOneIsNot) {
  std::vector<double> samples(200000);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<float>(std::sin(static_cast<double>(i) * 0.001) * 9.0);
  }
  const SampleIndex narrow = IndexOf(samples);
  EXPECT_FALSE(narrow.wide());
  for (const std::size_t at : {std::size_t{0}, std::size_t{70000}, samples.size() - 1}) {
    std::vector<double> changed = samples;
    changed[at] = 12.0 + 1e-9;  // the maximum, and not a float
    SampleIndex appended = IndexOf(changed);
    EXPECT_TRUE(appended.wide()) << at;
    SampleIndex joined;
    SampleIndex first;
    first.Append(changed.data(), 131072);
    SampleIndex second;
    second.Append(changed.data() + 131072, changed.size() - 131072);
    ASSERT_TRUE(joined.Join(first));
    ASSERT_TRUE(joined.Join(second));
    ExpectSameIndex(appended, joined);
    SampleExtremes e;
    appended.Extremes(0, changed.size(), e);
    EXPECT_EQ(e.high, 12.0 + 1e-9) << at;
  }
}

// The moments of the index's blocks plus those of the samples it leaves out are the
// range's: the summary it gives is that of the samples, exact to the printed digit.
TEST(SampleIndexTest, MomentsOfAnyRangeAreThoseOfItsSamples) {
  std::mt19937 rng(5);
  std::vector<double> samples(400003);
  std::normal_distribution<double> noise(0.0, 0.01);
  for (double& v : samples) {
    v = 1000.0 + noise(rng);  // a large offset that a plain sum of squares would lose
  }
  const SampleIndex index = IndexOf(samples);
  std::uniform_int_distribution<uint64_t> at(0, samples.size());
  for (int r = 0; r < 50; ++r) {
    uint64_t first = r == 0 ? 0 : at(rng);
    uint64_t end = r == 0 ? samples.size() : at(rng);
    if (end < first) {
      std::swap(first, end);
    }
    SampleMoments fromIndex;
    const SampleIndex::Covered covered = index.Moments(first, end, fromIndex);
    fromIndex.Add(samples.data() + first, covered.first - first);
    fromIndex.Add(samples.data() + covered.end, end - covered.end);
    SampleMoments literal;
    literal.Add(samples.data() + first, end - first);
    ASSERT_EQ(fromIndex.count, literal.count);
    if (literal.count == 0) {
      continue;
    }
    SCOPED_TRACE(testing::Message() << "[" << first << ", " << end << ")");
    ExpectSameSummary(literal, fromIndex, 1e-12);
  }
}

// The moments' sums, which a NaN or an infinity would turn to NaN, to the bit: a float
// file's samples and doubles of full precision far from zero, in pieces of every kind a
// recording arrives in (single samples, sizes off the sums' lanes, pieces crossing the
// blocks, a followed file's refreshes, pieces joined), are the sums of the whole at once.
// An index restored with its last block cut and then extended sums the rest on from that
// block's moments: the same summary to the printed digit.
TEST(SampleIndexTest, FiniteMomentsOfPiecesAreThoseOfTheWhole) {
  std::mt19937 rng(21);
  std::normal_distribution<double> noise(0.0, 0.02);
  const std::size_t count = 3 * SampleIndex::kMomentsBlock + 12345;
  std::vector<double> floats(count);
  std::vector<double> doubles(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double wave = 5.0 * std::sin(static_cast<double>(i) * 0.00628);
    floats[i] = static_cast<float>(wave + noise(rng));
    doubles[i] = 8388608.0 + wave + noise(rng);  // every bit of the double in use
  }
  const struct {
    const char* what;
    std::size_t least;
    std::size_t most;
  } splits[] = {{"single samples", 1, 1},
                {"a few samples", 1, 7},
                {"up to 3000", 0, 3000},
                {"up to two blocks", 1, 2 * SampleIndex::kMomentsBlock}};
  for (const std::vector<double>* samples : {&floats, &doubles}) {
    SCOPED_TRACE(samples == &floats ? "floats" : "doubles");
    const SampleIndex whole = IndexOf(*samples);
    for (const auto& split : splits) {
      SCOPED_TRACE(split.what);
      std::uniform_int_distribution<std::size_t> piece(split.least, split.most);
      SampleIndex appended;
      for (std::size_t at = 0; at < count;) {
        const std::size_t n = std::min(piece(rng), count - at);
        appended.Append(samples->data() + at, n);
        at += n;
      }
      ExpectSameIndex(whole, appended);
    }
    // A part joined behind the first block that had grown in pieces of its own, and the
    // joined part's last block growing on, as a followed recording's does.
    SampleIndex head;
    head.Append(samples->data(), 1000);
    head.Append(samples->data() + 1000, SampleIndex::kMomentsBlock - 1000);
    SampleIndex tail;
    const std::size_t joinedEnd = count - 5000;
    tail.Append(samples->data() + SampleIndex::kMomentsBlock, 77);
    tail.Append(samples->data() + SampleIndex::kMomentsBlock + 77,
                joinedEnd - SampleIndex::kMomentsBlock - 77);
    ASSERT_TRUE(head.Join(tail));
    head.Append(samples->data() + joinedEnd, count - joinedEnd);
    ExpectSameIndex(whole, head);

    const std::size_t cut = 2 * SampleIndex::kMomentsBlock + 999;
    SampleIndex front;
    front.Append(samples->data(), cut);
    const std::vector<uint8_t> bytes = front.Serialise();
    SampleIndex resumed;
    ASSERT_TRUE(resumed.Restore(bytes.data(), bytes.size()));
    resumed.Append(samples->data() + cut, count - cut);
    SampleMoments a;
    SampleMoments b;
    ASSERT_EQ(whole.Moments(0, count, a).end, count);
    ASSERT_EQ(resumed.Moments(0, count, b).end, count);
    ExpectSameSummary(a, b, 1e-8);
  }
}

// About 0.8 % of a float32 file: the finest level's two floats per 256 samples, the
// levels above it, the NaN marks and the moments.
TEST(SampleIndexTest, HoldsUnderOnePercentOfAFloatFile) {
  const uint64_t count = 4'000'000;
  std::vector<double> piece(1 << 20);
  SampleIndex index;
  index.Reserve(count);
  for (uint64_t at = 0; at < count; at += piece.size()) {
    for (std::size_t i = 0; i < piece.size(); ++i) {
      piece[i] = static_cast<float>(static_cast<double>((at + i) % 1000) * 0.01);
    }
    index.Append(piece.data(), std::min<uint64_t>(piece.size(), count - at));
  }
  EXPECT_FALSE(index.wide());
  const double fileBytes = static_cast<double>(count) * 4;
  EXPECT_LT(static_cast<double>(index.heldBytes()), 0.01 * fileBytes);
  EXPECT_GT(static_cast<double>(index.heldBytes()), 0.0078 * fileBytes);
}

// Restored where its bytes lie (an owner keeping them) the index is the one restored as a
// copy, and holds a small part of the copy's memory; extended, joined either way or copied
// it still is, once the owner has let the bytes go. Misaligned bytes are copied in.
TEST(SampleIndexTest, AnIndexRestoredInPlaceIsTheRestoredCopy) {
  std::mt19937 rng(17);
  const uint64_t kJoin = SampleIndex::kJoinAlignment;
  for (const bool wide : {false, true}) {
    for (const uint64_t count :
         {uint64_t{0}, uint64_t{1}, uint64_t{300}, 2 * kJoin, 3 * kJoin + 77}) {
      for (const std::size_t shift : {std::size_t{0}, std::size_t{4}, std::size_t{1}}) {
        SCOPED_TRACE(testing::Message()
                     << (wide ? "wide " : "narrow ") << count << " at +" << shift);
        std::vector<double> samples = RandomRecording(rng, count + 5000, 300);
        if (!wide) {
          for (double& v : samples) {
            v = std::fabs(v) > 1e30 ? std::copysign(HUGE_VAL, v) : static_cast<float>(v);
          }
        }
        const std::vector<double> head(samples.begin(), samples.begin() + static_cast<long>(count));
        const std::vector<uint8_t> payload = IndexOf(head).Serialise();
        SampleIndex copied;
        ASSERT_TRUE(copied.Restore(payload.data(), payload.size()));
        ASSERT_EQ(copied.wide(), wide && count > 0);
        // Only the owner keeps the bytes: a read of them once it let them go is a fault the
        // sanitizers see.
        auto bytes = std::make_shared<std::vector<uint8_t>>(shift, 0);
        bytes->insert(bytes->end(), payload.begin(), payload.end());
        const uint8_t* at = bytes->data() + shift;
        SampleIndex inPlace;
        ASSERT_TRUE(inPlace.Restore(at, payload.size(), std::move(bytes)));
        ExpectSameIndex(copied, inPlace);
        if (count >= 2 * kJoin && shift == 0) {
          EXPECT_LT(inPlace.heldBytes() * 8, copied.heldBytes());
        }

        SampleIndex copy = inPlace;  // shares the bytes
        SampleIndex extended = std::move(inPlace);
        extended.Append(samples.data() + count, 5000);
        SampleIndex copiedExtended = copied;
        copiedExtended.Append(samples.data() + count, 5000);
        ExpectSameIndex(copiedExtended, extended);
        ExpectSameIndex(copied, copy);
        if (count % kJoin == 0) {
          const std::vector<double> tail(samples.begin() + static_cast<long>(count), samples.end());
          SampleIndex joined = copy;
          ASSERT_TRUE(joined.Join(IndexOf(tail)));
          ExpectSameIndex(IndexOf(samples), joined);
          // And behind a built head, the restored one as the piece that joins it.
          if (count > 0) {
            SampleIndex front = IndexOf(
                std::vector<double>(samples.begin(), samples.begin() + static_cast<long>(kJoin)));
            const std::vector<double> rest(samples.begin() + static_cast<long>(kJoin),
                                           samples.begin() + static_cast<long>(count));
            const std::vector<uint8_t> restPayload = IndexOf(rest).Serialise();
            auto restBytes = std::make_shared<std::vector<uint8_t>>(restPayload);
            SampleIndex piece;
            ASSERT_TRUE(piece.Restore(restBytes->data(), restBytes->size(), restBytes));
            restBytes.reset();
            ASSERT_TRUE(front.Join(piece));
            ExpectSameIndex(IndexOf(head), front);
          }
        }
      }
    }
  }
}

// Restored from its own bytes the index is the same; bytes that are not such a payload are
// refused, and the index keeps what it had.
TEST(SampleIndexTest, RestoreTakesItsOwnPayloadAndRefusesAnyOther) {
  std::mt19937 rng(9);
  for (const uint64_t count : {uint64_t{0}, uint64_t{1}, uint64_t{300}, uint64_t{70001}}) {
    const std::vector<double> samples = RandomRecording(rng, count, 50);
    const std::vector<uint8_t> bytes = IndexOf(samples).Serialise();
    SampleIndex restored;
    ASSERT_TRUE(restored.Restore(bytes.data(), bytes.size())) << count;
    ExpectSameIndex(IndexOf(samples), restored);
  }

  std::vector<double> samples = RandomRecording(rng, 70001, 50);
  samples[5] = std::nan("");
  const SampleIndex original = IndexOf(samples);
  const std::vector<uint8_t> good = original.Serialise();
  const std::size_t header = 24;
  const std::size_t blocks = (70001 + 255) / 256;
  const std::size_t values = header;                 // first block's low
  const std::size_t nans = header + blocks * 2 * 8;  // the extremes are doubles
  const std::size_t moments = nans + (blocks + 63) / 64 * 8;
  ASSERT_TRUE(original.wide());
  ASSERT_EQ(good.size(), moments + 2 * 7 * 8);
  const auto withDouble = [&](std::size_t offset, double value) {
    std::vector<uint8_t> bytes = good;
    std::memcpy(bytes.data() + offset, &value, 8);
    return bytes;
  };
  const auto withByte = [&](std::size_t offset, uint8_t value) {
    std::vector<uint8_t> bytes = good;
    bytes[offset] = value;
    return bytes;
  };
  std::vector<uint8_t> shorter(good.begin(), good.end() - 1);
  std::vector<uint8_t> longer = good;
  longer.push_back(0);
  std::vector<uint8_t> recounted = good;
  recounted[17] ^= 1;  // 256 more: the count, and so every length, disagrees
  std::vector<uint8_t> strayMark = good;
  strayMark[moments - 1] |= 0x80;  // a NaN beyond the last block
  std::vector<uint8_t> crossed = withDouble(values, 1e308);
  const double below = -1e308;
  std::memcpy(crossed.data() + values + 8, &below, 8);
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } bad[] = {
      {"empty", {}},
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + header)},
      {"one byte short", shorter},
      {"one byte long", longer},
      {"magic", withByte(0, 'X')},
      {"version", withByte(8, 2)},
      {"block size", withByte(12, 9)},
      {"fan", withByte(13, 3)},
      {"moments block", withByte(14, 17)},
      {"precision flag", withByte(15, 2)},
      {"narrow flag on double values", withByte(15, 0)},
      {"count", recounted},
      {"stray NaN mark", strayMark},
      {"NaN as a low", withDouble(values, std::nan(""))},
      {"low above high", crossed},
      {"moments maximum", withDouble(moments + 4 * 8, 1e6)},
      {"moments minimum", withDouble(moments + 5 * 8, -1e6)},
  };
  for (const auto& c : bad) {
    SampleIndex index = original;
    EXPECT_FALSE(index.Restore(c.bytes.data(), c.bytes.size())) << c.what;
    EXPECT_EQ(index.Serialise(), good) << c.what;
  }
}

}  // namespace
}  // namespace ktv
