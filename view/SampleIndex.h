#pragma once

// A summary of a recording that lets a view of any length be reduced without reading every
// sample: levels of per-block minimum and maximum in volts (NaN kept apart), and per-block
// moments (double-double sum and sum of squares, maximum, minimum) for the statistics. It is
// a value built from the samples in order, by pieces that may be built apart and joined, and
// extended as a followed recording grows; it never reads a file itself.
//
// Sizes: the finest level has a block per 256 samples, each further level one per 16 blocks
// of the one below; the moments a block per 65,536 samples. The extremes are kept as floats
// while every one of them is a float exactly (a float file's samples always are), else as
// doubles: for a float32 file 8 bytes per 1 KiB of samples, a double file 16 per 2 KiB,
// 0.78 % either way, the upper levels adding a fifteenth of that.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "view/MomentsLanes.h"
#include "view/SampleExtremes.h"
#include "view/SampleMoments.h"

namespace ktv {

// Elements left as they are when a vector grows: the index writes every extreme it makes room
// for straight after, and a restored index's megabytes are copied in once, not zeroed first.
template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UninitialisedAllocator<U>;
  };
  UninitialisedAllocator() = default;
  template <typename U>
  UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
  template <typename U>
  void construct(U* at) noexcept {
    ::new (static_cast<void*>(at)) U;
  }
  template <typename U, typename... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
};

class SampleIndex {
 public:
  static constexpr uint32_t kBlockShift = 8;     // 256 samples a finest block
  static constexpr uint32_t kFanShift = 4;       // 16 blocks of a level in one of the next
  static constexpr uint32_t kMomentsShift = 16;  // 65,536 samples a moments block
  static constexpr uint64_t kBlock = uint64_t{1} << kBlockShift;
  static constexpr uint64_t kMomentsBlock = uint64_t{1} << kMomentsShift;
  // A piece built apart joins behind an index whose count is a multiple of this.
  static constexpr uint64_t kJoinAlignment = kMomentsBlock;

  // The samples summarised: 0 ... count() - 1.
  uint64_t count() const { return count_; }
  // Extremes held as doubles (some extreme is not a float).
  bool wide() const { return wide_; }
  // Bytes held, for the memory the index costs (not those it reads in place).
  std::size_t heldBytes() const;

  // Room for a recording of this many samples, so that building one needs no more memory
  // than the finished index.
  void Reserve(uint64_t totalSamples);

  // Samples count() ... count() + n - 1, appended.
  void Append(const double* values, std::size_t n);

  // The index of the samples that follow this one's: false (nothing changed) unless count()
  // is a multiple of kJoinAlignment or 0.
  bool Join(const SampleIndex& next);

  // The whole blocks of [first, end): samples covered.first ... covered.end - 1, and their
  // extremes; the caller reduces the rest of the range from the samples. A block that ends
  // the index counts as whole once end reaches count(). Empty (first == end) when no block
  // fits.
  struct Covered {
    uint64_t first = 0;
    uint64_t end = 0;
  };
  Covered Extremes(uint64_t first, uint64_t end, SampleExtremes& extremes) const;

  // The extremes of the finest block that holds sample i; false when the index does not
  // reach it, or holds only part of its block.
  bool BlockExtremesAt(uint64_t i, SampleExtremes& extremes) const;

  // The same for the moments, by their own blocks.
  Covered Moments(uint64_t first, uint64_t end, SampleMoments& moments) const;

  // The payload a cache keeps: little-endian, versioned, the finest level, the NaN marks
  // and the moments; the upper levels are rebuilt on restore. Written in pieces so that
  // the index is never held twice.
  void Serialise(const std::function<void(const uint8_t* bytes, std::size_t n)>& write) const;
  std::vector<uint8_t> Serialise() const;
  // False for a payload that is not one (wrong magic, version or block sizes, a length that
  // disagrees with its count, extremes that contradict each other or their moments); the
  // index is then left as it was. Given an owner of the bytes, the finest level's extremes
  // (all but a fifteenth of the index) are read where they are, for as long as the index or
  // a copy of it lives, not copied in (where the host is little-endian and they are
  // aligned); the first change to the index copies them in.
  bool Restore(const uint8_t* bytes, std::size_t n, std::shared_ptr<const void> owner = nullptr);

 private:
  template <typename T>
  using Values = std::vector<T, UninitialisedAllocator<T>>;
  struct Level {
    uint64_t blocks = 0;
    Values<float> narrow;        // low, high of each block while !wide_
    Values<double> wide;         // low, high of each block once wide_
    std::vector<uint64_t> nans;  // a bit per block: it holds a NaN
    // The finest level's narrow or wide values where they are read in place; null while
    // they are held here.
    const void* outside = nullptr;

    const float* narrowPairs() const {
      return outside != nullptr ? static_cast<const float*>(outside) : narrow.data();
    }
    const double* widePairs() const {
      return outside != nullptr ? static_cast<const double*>(outside) : wide.data();
    }
  };

  SampleExtremes BlockExtremes(const Level& level, uint64_t block) const;
  void StoreBlock(Level& level, uint64_t block, const SampleExtremes& extremes);
  void MakeWide();
  // The upper levels again from finest block `from` on, after the finest level changed;
  // from firstLevel up, `from` then a block of the level below it.
  void RebuildUpperFrom(uint64_t from, std::size_t firstLevel = 1);
  void AddBlocks(uint32_t level, uint64_t from, uint64_t to, SampleExtremes& extremes) const;
  // The finest level's values copied in from where they were read in place, before a change.
  void OwnFinest();

  uint64_t count_ = 0;
  bool wide_ = false;
  std::vector<Level> levels_ = std::vector<Level>(1);
  std::vector<SampleMoments> moments_;
  // The sums of the last moments block while it is not whole, so that it goes on as one run
  // whatever pieces its samples come in.
  MomentsLanes open_;
  // What keeps the finest level's values in place while they are read there.
  std::shared_ptr<const void> owner_;
};

}  // namespace ktv
