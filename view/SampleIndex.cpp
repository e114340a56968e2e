/*
 * Keeps block extremes in a pyramid of levels and sums in a row of moments blocks, so that
 * questions about long spans need few sample reads. Append fills the finest level and the moments,
 * and RebuildUpperFrom folds each level into the next, kFan blocks to one. Extremes and Moments
 * answer from whole blocks and report which samples these covered. All levels hold floats until a
 * value needs a double. Serialise writes the finest level, its marks and the moments; Restore
 * makes the upper levels anew and may borrow the finest values, which OwnFinest copies before a
 * change.
 */
#include "view/SampleIndex.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

namespace ktv {

namespace {

constexpr uint64_t kFan = uint64_t{1} << SampleIndex::kFanShift;
constexpr char kMagic[8] = {'K', 'T', 'V', 'I', 'N', 'D', 'E', 'X'};
constexpr uint32_t kVersion = 1;
// Magic, version, shape and sample count: 24 bytes, a multiple of 8, so a payload aligned for
// doubles has its pairs aligned too, which Restore needs to use them in place.
constexpr std::size_t kHeaderBytes = 8 + 4 + 4 + 8;
constexpr std::size_t kMomentsFields = 7;
// Far beyond any file, and small enough that no size below overflows.
constexpr uint64_t kMostSamples = uint64_t{1} << 56;

// The blocks of 2^shift needed for value, the last one perhaps part full: with a shift of 6, 0
// gives 0, 64 gives 1 and 65 gives 2.
uint64_t CeilShift(uint64_t value, uint32_t shift) {
  return (value + (uint64_t{1} << shift) - 1) >> shift;
}

// Only a float that holds the value exactly may stand for it.
bool FitsFloat(double value) {
  if (std::isinf(value)) {
    return true;
  }
  // The range is tested first, since converting a double beyond float's range is undefined. 0.5
  // comes back equal and fits, 0.1 does not; a NaN fails the first test.
  return std::fabs(value) <= FLT_MAX && static_cast<double>(static_cast<float>(value)) == value;
}

// Whether a mark in [from, to) is set, a word at a time: 60 to 70 looks at bits 60 to 63 of word
// 0, then 0 to 5 of word 1. A full word's mask is chosen apart, as a shift by 64 is undefined.
bool AnyBit(const std::vector<uint64_t>& bits, uint64_t from, uint64_t to) {
  while (from < to) {
    const uint64_t word = from >> 6;
    const uint64_t stop = std::min(to, (word + 1) << 6);
    const uint64_t width = stop - from;
    const uint64_t mask = (width == 64 ? ~uint64_t{0} : ((uint64_t{1} << width) - 1))
                          << (from & 63);
    if ((bits[word] & mask) != 0) {
      return true;
    }
    from = stop;
  }
  return false;
}

// Low and high alternate, block j's at 2j and 2j + 1. A block of nothing but NaN holds +inf and
// -inf and so changes neither extreme; its mark is AddBlocks' to look up.
template <typename Pairs>
void ScanPairs(const Pairs& pairs, uint64_t from, uint64_t to, SampleExtremes& extremes) {
  double low = extremes.low;
  double high = extremes.high;
  for (uint64_t j = from; j < to; ++j) {
    const double blockLow = pairs[2 * j];
    const double blockHigh = pairs[2 * j + 1];
    low = blockLow < low ? blockLow : low;
    high = blockHigh > high ? blockHigh : high;
  }
  extremes.low = low;
  extremes.high = high;
}

// Little-endian bytes whatever the host is.
template <typename T>
void WriteValues(const std::function<void(const uint8_t*, std::size_t)>& write, const T* values,
                 std::size_t count) {
  if constexpr (std::endian::native == std::endian::little) {
    write(reinterpret_cast<const uint8_t*>(values), count * sizeof(T));
  } else {
    uint8_t buffer[4096];
    std::size_t used = 0;
    for (std::size_t i = 0; i < count; ++i) {
      uint8_t bytes[sizeof(T)];
      std::memcpy(bytes, &values[i], sizeof(T));
      for (std::size_t b = 0; b < sizeof(T); ++b) {
        buffer[used++] = bytes[sizeof(T) - 1 - b];
      }
      // A value's size divides the buffer's, so it fills up exactly at the end of a value and is
      // never overrun.
      if (used == sizeof buffer) {
        write(buffer, used);
        used = 0;
      }
    }
    write(buffer, used);
  }
}

template <typename T>
T ReadValue(const uint8_t* bytes) {
  uint8_t ordered[sizeof(T)];
  for (std::size_t b = 0; b < sizeof(T); ++b) {
    ordered[b] = std::endian::native == std::endian::little ? bytes[b] : bytes[sizeof(T) - 1 - b];
  }
  T value;
  std::memcpy(&value, ordered, sizeof(T));
  return value;
}

template <typename T, typename Allocator>
void ReadValues(const uint8_t* bytes, std::size_t count, std::vector<T, Allocator>& values) {
  values.resize(count);
  if constexpr (std::endian::native == std::endian::little) {
    // An empty level has no data() to copy into: memcpy may not be given null.
    if (count != 0) {
      std::memcpy(values.data(), bytes, count * sizeof(T));
    }
  } else {
    for (std::size_t i = 0; i < count; ++i) {
      values[i] = ReadValue<T>(bytes + i * sizeof(T));
    }
  }
}

// Blocks from..blocks-1 of a level from the one below: each the extremes of its kFan blocks
// (fewer at the end) in their own type, so floats stay floats, and a NaN mark where any of
// them has one. Marks past the last block below are clear, so a block's marks are its
// bits of one word.
template <typename T>
void FoldLevel(const T* below, const std::vector<uint64_t>& belowNans, uint64_t belowBlocks,
               uint64_t from, uint64_t blocks, T* above, std::vector<uint64_t>& aboveNans) {
  // A group's kFan marks start at a multiple of kFan, so they never straddle two words and one
  // shift and mask reads them all.
  static_assert(64 % kFan == 0);
  constexpr uint64_t kMarks = (uint64_t{1} << kFan) - 1;
  for (uint64_t j = from; j < blocks; ++j) {
    const uint64_t first = j * kFan;
    const uint64_t count = std::min(kFan, belowBlocks - first);
    const T* pairs = below + 2 * first;
    T low = std::numeric_limits<T>::infinity();
    T high = -std::numeric_limits<T>::infinity();
    // A whole block's count is known here, so that its loop is unrolled and vectorised.
    if (count == kFan) {
      for (uint64_t b = 0; b < kFan; ++b) {
        low = pairs[2 * b] < low ? pairs[2 * b] : low;
        high = pairs[2 * b + 1] > high ? pairs[2 * b + 1] : high;
      }
    } else {
      for (uint64_t b = 0; b < count; ++b) {
        low = pairs[2 * b] < low ? pairs[2 * b] : low;
        high = pairs[2 * b + 1] > high ? pairs[2 * b + 1] : high;
      }
    }
    above[2 * j] = low;
    above[2 * j + 1] = high;
    const bool hasNaN = ((belowNans[first >> 6] >> (first & 63)) & kMarks) != 0;
    const uint64_t bit = uint64_t{1} << (j & 63);
    uint64_t& word = aboveNans[j >> 6];
    word = hasNaN ? word | bit : word & ~bit;
  }
}

// The finest blocks as a payload holds them: a block without a NaN has a sample, so its
// low <= high; one with a NaN may have none (low +inf, high -inf); no extreme is NaN. Each
// moments block's extremes are gathered on the way, from the level above, which is made
// here too while its blocks below are still in the cache. Its blocks are taken
// in one tight pass and looked at one by one only where that finds something not plainly
// sound.
template <typename T>
bool CheckBlocks(const T* pairs, const std::vector<uint64_t>& nans, uint64_t blocks, T* above,
                 std::vector<uint64_t>& aboveNans, std::vector<SampleExtremes>& momentsExtremes) {
  // A moments block must span whole groups of kFan finest blocks: only then do from and to below
  // cut the level above without sharing a block between two moments blocks.
  constexpr uint64_t kPerMoments = uint64_t{1}
                                   << (SampleIndex::kMomentsShift - SampleIndex::kBlockShift);
  const uint64_t aboveBlocks = CeilShift(blocks, SampleIndex::kFanShift);
  for (uint64_t first = 0, m = 0; first < blocks; first += kPerMoments, ++m) {
    const uint64_t end = std::min(blocks, first + kPerMoments);
    T low = std::numeric_limits<T>::infinity();
    T high = -std::numeric_limits<T>::infinity();
    bool plain = true;
    for (uint64_t b = first; b < end; ++b) {
      // A NaN compares false, so it ends plain just as a crossed pair does.
      plain = plain && pairs[2 * b] <= pairs[2 * b + 1];
    }
    const uint64_t from = first >> SampleIndex::kFanShift;
    const uint64_t to = std::min(aboveBlocks, CeilShift(end, SampleIndex::kFanShift));
    FoldLevel(pairs, nans, blocks, from, to, above, aboveNans);
    for (uint64_t j = from; j < to; ++j) {
      low = above[2 * j] < low ? above[2 * j] : low;
      high = above[2 * j + 1] > high ? above[2 * j + 1] : high;
    }
    if (!plain) {
      for (uint64_t b = first; b < end; ++b) {
        const T l = pairs[2 * b];
        const T h = pairs[2 * b + 1];
        const bool hasNaN = ((nans[b >> 6] >> (b & 63)) & 1) != 0;
        const bool empty =
            l == std::numeric_limits<T>::infinity() && h == -std::numeric_limits<T>::infinity();
        // A pair that is out of order passes only if it is the empty one and marked. The folding
        // done before this does no harm, since Restore drops its new index on false.
        if (std::isnan(l) || std::isnan(h) || (!(l <= h) && !(hasNaN && empty))) {
          return false;
        }
      }
    }
    momentsExtremes[m].low = low;
    momentsExtremes[m].high = high;
  }
  return true;
}

}  // namespace

std::size_t SampleIndex::heldBytes() const {
  std::size_t bytes = moments_.capacity() * sizeof(SampleMoments);
  for (const Level& level : levels_) {
    bytes += level.narrow.capacity() * sizeof(float) + level.wide.capacity() * sizeof(double) +
             level.nans.capacity() * sizeof(uint64_t);
  }
  return bytes;
}

void SampleIndex::Reserve(uint64_t totalSamples) {
  OwnFinest();
  uint64_t blocks = CeilShift(totalSamples, kBlockShift);
  moments_.reserve(CeilShift(totalSamples, kMomentsShift));
  for (std::size_t l = 0; blocks > 0; ++l) {
    if (levels_.size() <= l) {
      levels_.emplace_back();
    }
    Level& level = levels_[l];
    (wide_ ? level.wide.reserve(2 * blocks) : level.narrow.reserve(2 * blocks));
    level.nans.reserve(CeilShift(blocks, 6));
    // One block rounds up to one for ever, so the top level ends the loop with 0.
    blocks = blocks > 1 ? CeilShift(blocks, kFanShift) : 0;
  }
}

// Block 70, for example, has its low at 140, its high at 141 and its mark in bit 6 of word 1.
SampleExtremes SampleIndex::BlockExtremes(const Level& level, uint64_t block) const {
  SampleExtremes extremes;
  extremes.low = wide_ ? level.widePairs()[2 * block] : level.narrowPairs()[2 * block];
  extremes.high = wide_ ? level.widePairs()[2 * block + 1] : level.narrowPairs()[2 * block + 1];
  extremes.hasNaN = ((level.nans[block >> 6] >> (block & 63)) & 1) != 0;
  return extremes;
}

// A value a float cannot hold exactly turns every level wide before the store. MakeWide swaps
// vectors within the levels and leaves levels_ in place, so the caller's reference to level stays
// good.
void SampleIndex::StoreBlock(Level& level, uint64_t block, const SampleExtremes& extremes) {
  if (!wide_ && !(FitsFloat(extremes.low) && FitsFloat(extremes.high))) {
    MakeWide();
  }
  if (wide_) {
    level.wide[2 * block] = extremes.low;
    level.wide[2 * block + 1] = extremes.high;
  } else {
    level.narrow[2 * block] = static_cast<float>(extremes.low);
    level.narrow[2 * block + 1] = static_cast<float>(extremes.high);
  }
  const uint64_t bit = uint64_t{1} << (block & 63);
  uint64_t& word = level.nans[block >> 6];
  word = extremes.hasNaN ? word | bit : word & ~bit;
}

void SampleIndex::MakeWide() {
  // Comes first: the loop reads the vectors, and wide_ still names the type of the borrowed bytes.
  OwnFinest();
  for (Level& level : levels_) {
    Values<double> wide;
    // The old capacity, so that room made by Reserve survives the change.
    wide.reserve(level.narrow.capacity());
    wide.assign(level.narrow.begin(), level.narrow.end());
    level.wide = std::move(wide);
    Values<float>().swap(level.narrow);
  }
  wide_ = true;
}

void SampleIndex::OwnFinest() {
  Level& fine = levels_[0];
  if (fine.outside == nullptr) {
    return;
  }
  const std::size_t values = static_cast<std::size_t>(2 * fine.blocks);
  if (wide_) {
    fine.wide.assign(fine.widePairs(), fine.widePairs() + values);
  } else {
    fine.narrow.assign(fine.narrowPairs(), fine.narrowPairs() + values);
  }
  fine.outside = nullptr;
  // Let go only after the copy, as the bytes may end with their owner.
  owner_.reset();
}

namespace {

// Blocks the level holds, with room for their values and marks.
template <typename Level>
void ResizeLevel(Level& level, uint64_t blocks, bool wide) {
  level.blocks = blocks;
  (wide ? level.wide.resize(2 * blocks) : level.narrow.resize(2 * blocks));
  level.nans.resize(CeilShift(blocks, 6));
}

}  // namespace

// Folds levels firstLevel and up from the one below, where from is the first changed block on
// level firstLevel - 1. Blocks before the changed ones keep their values, so an append costs only
// the tail of each level.
void SampleIndex::RebuildUpperFrom(uint64_t from, std::size_t firstLevel) {
  uint64_t changed = from;
  for (std::size_t l = firstLevel;; ++l) {
    const uint64_t below = levels_[l - 1].blocks;
    if (below <= 1) {
      levels_.resize(l);
      return;
    }
    if (levels_.size() <= l) {
      levels_.emplace_back();
    }
    const uint64_t blocks = CeilShift(below, kFanShift);
    // Taken after emplace_back, which may move the levels.
    Level& above = levels_[l];
    const Level& fine = levels_[l - 1];
    ResizeLevel(above, blocks, wide_);
    // The first block above that the change reaches: dividing by kFan rounds down to the group
    // that holds it.
    changed >>= kFanShift;
    if (wide_) {
      FoldLevel(fine.widePairs(), fine.nans, below, changed, blocks, above.wide.data(), above.nans);
    } else {
      FoldLevel(fine.narrowPairs(), fine.nans, below, changed, blocks, above.narrow.data(),
                above.nans);
    }
  }
}

void SampleIndex::AddBlocks(uint32_t level, uint64_t from, uint64_t to,
                            SampleExtremes& extremes) const {
  if (from >= to) {
    return;
  }
  const Level& blocks = levels_[level];
  if (wide_) {
    ScanPairs(blocks.widePairs(), from, to, extremes);
  } else {
    ScanPairs(blocks.narrowPairs(), from, to, extremes);
  }
  extremes.hasNaN = extremes.hasNaN || AnyBit(blocks.nans, from, to);
}

// Adds samples in two rounds, sums by moments block and extremes by finest block, both placed from
// the old count_, which moves on only after them. With a kBlock of 64, say, 100 samples after 50
// would go in as 14, 64 and 22.
void SampleIndex::Append(const double* values, std::size_t n) {
  if (n == 0) {
    return;
  }
  OwnFinest();
  // A part-full last block is changed too, so the refolding starts at it and not after it.
  const uint64_t firstBlock = count_ >> kBlockShift;
  for (std::size_t done = 0; done < n;) {
    const uint64_t offset = (count_ + done) & (kMomentsBlock - 1);
    const std::size_t take =
        static_cast<std::size_t>(std::min<uint64_t>(kMomentsBlock - offset, n - done));
    if (offset == 0) {
      // No extremes yet: the finest blocks below bring them.
      SampleMoments& fresh = moments_.emplace_back();
      fresh.maximum = -HUGE_VAL;
      fresh.minimum = HUGE_VAL;
      open_ = MomentsLanes();
    }
    // Carries on in the lanes of the open block, so the sums come out the same however the samples
    // are cut into appends, unless a Restore came between.
    open_.Add(values + done, take);
    const SampleMoments sums = open_.Sums();
    SampleMoments& moments = moments_.back();
    moments.count = sums.count;
    moments.first = sums.first;
    moments.sum = sums.sum;
    moments.squares = sums.squares;
    done += take;
  }
  Level& fine = levels_[0];
  for (std::size_t done = 0; done < n;) {
    const uint64_t at = count_ + done;
    const uint64_t block = at >> kBlockShift;
    const uint64_t offset = at & (kBlock - 1);
    const std::size_t take =
        static_cast<std::size_t>(std::min<uint64_t>(kBlock - offset, n - done));
    SampleExtremes extremes = FindExtremes(values + done, take);
    if (offset == 0) {
      ResizeLevel(fine, block + 1, wide_);
    } else {
      MergeExtremes(extremes, BlockExtremes(fine, block));
    }
    StoreBlock(fine, block, extremes);
    // A moments block's extremes are those of its finest blocks, found once for both.
    SampleMoments& moments = moments_[at >> kMomentsShift];
    moments.maximum = extremes.high > moments.maximum ? extremes.high : moments.maximum;
    moments.minimum = extremes.low < moments.minimum ? extremes.low : moments.minimum;
    done += take;
  }
  count_ += n;
  RebuildUpperFrom(firstBlock);
}

// Puts next's blocks behind this index's, as if its samples had been appended. On false nothing
// has changed, since the alignment is tested before any step that alters the index.
bool SampleIndex::Join(const SampleIndex& next) {
  if (next.count_ == 0) {
    return true;
  }
  if (count_ == 0) {
    *this = next;
    return true;
  }
  // Blocks are put side by side, never merged, so this index must end on a whole finest block,
  // moments block and word of marks.
  if (count_ % kJoinAlignment != 0) {
    return false;
  }
  // Wide if either is: next's floats widen exactly, but its doubles might not fit a float.
  if (next.wide_ && !wide_) {
    MakeWide();
  }
  OwnFinest();
  Level& fine = levels_[0];
  const Level& more = next.levels_[0];
  const uint64_t firstBlock = fine.blocks;
  const std::size_t values = static_cast<std::size_t>(2 * more.blocks);
  if (!wide_) {
    fine.narrow.insert(fine.narrow.end(), more.narrowPairs(), more.narrowPairs() + values);
  } else if (next.wide_) {
    fine.wide.insert(fine.wide.end(), more.widePairs(), more.widePairs() + values);
  } else {
    fine.wide.insert(fine.wide.end(), more.narrowPairs(), more.narrowPairs() + values);
  }
  // The blocks so far fill whole words of marks: count_ is a multiple of 64 blocks.
  fine.nans.insert(fine.nans.end(), more.nans.begin(), more.nans.end());
  fine.blocks += more.blocks;
  moments_.insert(moments_.end(), next.moments_.begin(), next.moments_.end());
  // The last moments block is now next's, and a later Append goes on summing in it.
  open_ = next.open_;
  count_ += next.count_;
  RebuildUpperFrom(firstBlock);
  return true;
}

// Merges into extremes the samples of whole blocks within [first, end) and returns the stretch
// these cover, empty at first when there are none. The recording's last block counts as whole even
// if part full, when end reaches count_.
SampleIndex::Covered SampleIndex::Extremes(uint64_t first, uint64_t end,
                                           SampleExtremes& extremes) const {
  uint64_t lo = CeilShift(first, kBlockShift);
  uint64_t hi = end >= count_ ? levels_[0].blocks : end >> kBlockShift;
  if (first >= end || lo >= hi) {
    return Covered{first, first};
  }
  const Covered covered{lo << kBlockShift, end >= count_ ? count_ : hi << kBlockShift};
  // The coarsest blocks that fit, finer ones only towards the ends.
  for (uint32_t level = 0; lo < hi; ++level) {
    // The groups' edges inside the stretch. Were kFan 8, lo 5 and hi 30 would give 8 and 24:
    // blocks 5 to 7 and 24 to 29 are scanned here, and blocks 1 and 2 of the next level stand for
    // the rest.
    const uint64_t up = CeilShift(lo, kFanShift) << kFanShift;
    const uint64_t down = hi >> kFanShift << kFanShift;
    if (level + 1 >= levels_.size() || up >= down) {
      AddBlocks(level, lo, hi, extremes);
      break;
    }
    AddBlocks(level, lo, up, extremes);
    AddBlocks(level, down, hi, extremes);
    lo = up >> kFanShift;
    hi = down >> kFanShift;
  }
  return covered;
}

bool SampleIndex::BlockExtremesAt(uint64_t i, SampleExtremes& extremes) const {
  const uint64_t block = i >> kBlockShift;
  // The last block may still be growing with a followed file: only a whole one counts.
  if (block >= levels_[0].blocks || (block + 1) * kBlock > count_) {
    return false;
  }
  extremes = BlockExtremes(levels_[0], block);
  return true;
}

// Like Extremes over moments blocks, but of one level; each block is merged into what moments
// already holds.
SampleIndex::Covered SampleIndex::Moments(uint64_t first, uint64_t end,
                                          SampleMoments& moments) const {
  const uint64_t lo = CeilShift(first, kMomentsShift);
  const uint64_t hi = end >= count_ ? moments_.size() : end >> kMomentsShift;
  if (first >= end || lo >= hi) {
    return Covered{first, first};
  }
  for (uint64_t m = lo; m < hi; ++m) {
    moments.Merge(moments_[m]);
  }
  return Covered{lo << kMomentsShift, end >= count_ ? count_ : hi << kMomentsShift};
}

// Header, finest pairs, marks, then the moments, all little-endian. The levels above are left out
// because Restore makes them from the finest.
void SampleIndex::Serialise(
    const std::function<void(const uint8_t* bytes, std::size_t n)>& write) const {
  uint8_t header[kHeaderBytes];
  std::memcpy(header, kMagic, 8);
  const uint32_t version = kVersion;
  const uint8_t shape[4] = {kBlockShift, kFanShift, kMomentsShift, wide_ ? uint8_t{1} : uint8_t{0}};
  // The header's fields one at a time, so that they too are little-endian.
  std::size_t at = 8;
  const auto put = [&](const auto& value) {
    uint8_t bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    for (std::size_t b = 0; b < sizeof value; ++b) {
      header[at + b] =
          std::endian::native == std::endian::little ? bytes[b] : bytes[sizeof value - 1 - b];
    }
    at += sizeof value;
  };
  put(version);
  std::memcpy(header + at, shape, 4);
  at += 4;
  put(count_);
  write(header, sizeof header);
  const Level& fine = levels_[0];
  if (wide_) {
    WriteValues(write, fine.widePairs(), 2 * fine.blocks);
  } else {
    WriteValues(write, fine.narrowPairs(), 2 * fine.blocks);
  }
  WriteValues(write, fine.nans.data(), fine.nans.size());
  std::vector<double> fields;
  fields.reserve(moments_.size() * kMomentsFields);
  for (const SampleMoments& m : moments_) {
    // Restore reads these by position, so the order is part of the format; the maximum comes
    // before the minimum, unlike in the pairs.
    fields.insert(fields.end(),
                  {m.sum.hi, m.sum.lo, m.squares.hi, m.squares.lo, m.maximum, m.minimum, m.first});
  }
  WriteValues(write, fields.data(), fields.size());
}

std::vector<uint8_t> SampleIndex::Serialise() const {
  std::vector<uint8_t> bytes;
  Serialise([&](const uint8_t* data, std::size_t n) { bytes.insert(bytes.end(), data, data + n); });
  return bytes;
}

// Takes back what Serialise wrote. Everything is built in a local index that replaces this one at
// the very end, so a false leaves this index as it was.
bool SampleIndex::Restore(const uint8_t* bytes, std::size_t n, std::shared_ptr<const void> owner) {
  if (n < kHeaderBytes || std::memcmp(bytes, kMagic, 8) != 0 ||
      ReadValue<uint32_t>(bytes + 8) != kVersion || bytes[12] != kBlockShift ||
      bytes[13] != kFanShift || bytes[14] != kMomentsShift || bytes[15] > 1) {
    return false;
  }
  const bool wide = bytes[15] == 1;
  const uint64_t count = ReadValue<uint64_t>(bytes + 16);
  if (count > kMostSamples) {
    return false;
  }
  const uint64_t blocks = CeilShift(count, kBlockShift);
  const uint64_t words = CeilShift(blocks, 6);
  const uint64_t momentsBlocks = CeilShift(count, kMomentsShift);
  const uint64_t valueBytes = 2 * blocks * (wide ? sizeof(double) : sizeof(float));
  // An exact length, so every read below stays within bytes; an empty recording is the header's 24
  // bytes alone.
  if (n != kHeaderBytes + valueBytes + words * 8 + momentsBlocks * kMomentsFields * 8) {
    return false;
  }
  SampleIndex index;
  index.count_ = count;
  index.wide_ = wide;
  Level& fine = index.levels_[0];
  fine.blocks = blocks;
  const uint8_t* at = bytes + kHeaderBytes;
  const std::size_t alignment = wide ? alignof(double) : alignof(float);
  // The pairs are used where they lie only if an owner keeps them alive, the host reads them as
  // they stand and they are aligned; failing one, they are copied.
  if (owner != nullptr && std::endian::native == std::endian::little &&
      reinterpret_cast<uintptr_t>(at) % alignment == 0) {
    fine.outside = at;
    index.owner_ = std::move(owner);
  } else if (wide) {
    ReadValues(at, 2 * blocks, fine.wide);
  } else {
    ReadValues(at, 2 * blocks, fine.narrow);
  }
  at += valueBytes;
  ReadValues(at, words, fine.nans);
  at += words * 8;
  // Marks past the last block would claim a NaN no block holds.
  if (blocks % 64 != 0 && (fine.nans.back() >> (blocks % 64)) != 0) {
    return false;
  }
  std::vector<SampleExtremes> momentsExtremes(momentsBlocks);
  index.levels_.emplace_back();
  ResizeLevel(index.levels_[1], CeilShift(blocks, kFanShift), wide);
  // Looked up again, as emplace_back may have moved the levels and fine with them.
  const Level& finest = index.levels_[0];
  Level& above = index.levels_[1];
  if (!(wide ? CheckBlocks(finest.widePairs(), finest.nans, blocks, above.wide.data(), above.nans,
                           momentsExtremes)
             : CheckBlocks(finest.narrowPairs(), finest.nans, blocks, above.narrow.data(),
                           above.nans, momentsExtremes))) {
    return false;
  }
  std::vector<double> fields;
  ReadValues(at, momentsBlocks * kMomentsFields, fields);
  index.moments_.resize(momentsBlocks);
  for (uint64_t m = 0; m < momentsBlocks; ++m) {
    SampleMoments& moments = index.moments_[m];
    const double* f = &fields[m * kMomentsFields];
    moments.count =
        static_cast<int64_t>(std::min<uint64_t>(kMomentsBlock, count - m * kMomentsBlock));
    moments.sum = DoubleDouble{f[0], f[1]};
    moments.squares = DoubleDouble{f[2], f[3]};
    moments.maximum = f[4];
    moments.minimum = f[5];
    moments.first = f[6];
    // The moments' extremes are those of their blocks, NaN aside in both.
    const SampleExtremes& e = momentsExtremes[m];
    // Written as a negated equality so that a NaN in either field fails too.
    if (!(moments.maximum == e.high && moments.minimum == e.low)) {
      return false;
    }
  }
  if (count % kMomentsBlock != 0) {
    // Later samples go on from the stored sums of the part-full block.
    index.open_ = MomentsLanes(index.moments_.back());
  }
  // The level above the finest was made by the check; a single block has none.
  if (blocks > 1) {
    index.RebuildUpperFrom(0, 2);
  } else {
    index.levels_.resize(1);
  }
  *this = std::move(index);
  return true;
}

}  // namespace ktv
