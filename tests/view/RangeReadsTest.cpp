// Many short ranges read in few calls: each range gets exactly its own samples, in order,
// whatever calls and batches they were read in; close ranges share a call, far ones do not.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "files/SampleSource.h"
#include "view/RangeReads.h"

namespace ktv {
namespace {

// Sample i is i itself, so a sample handed to the wrong range or place shows; every read is
// counted, and one that reaches failFrom fails as a file cut short does.
class NumberedSamples final : public SampleSource {
 public:
  explicit NumberedSamples(int64_t count, int64_t failFrom = INT64_MAX)
      : count_(count), failFrom_(failFrom) {}
  int64_t count() const override { return count_; }
  bool Read(int64_t first, std::size_t n, double* out, FileError& error) const override {
    {
      const std::lock_guard<std::mutex> hold(lock);
      calls.emplace_back(first, static_cast<int64_t>(n));
    }
    if (first < 0 || first + static_cast<int64_t>(n) > count_) {
      error = {kFileReadError, 0, "beyond the recording"};
      return false;
    }
    if (first + static_cast<int64_t>(n) > failFrom_) {
      error = {kFileReadError, 5, nullptr};
      return false;
    }
    for (std::size_t k = 0; k < n; ++k) {
      out[k] = static_cast<double>(first + static_cast<int64_t>(k));
    }
    return true;
  }
  mutable std::vector<std::pair<int64_t, int64_t>> calls;  // first, n
  mutable std::mutex lock;  // calls come from every thread that reads

 private:
  int64_t count_;
  int64_t failFrom_;
};

// The ranges handed over, each checked sample by sample.
std::vector<int32_t> ReadAll(const SampleSource& source, const std::vector<WantedRange>& ranges,
                             ReadWorkers* workers = nullptr) {
  std::vector<int32_t> owners;
  FileError error;
  const bool read = ReadWantedRanges(
      source, ranges,
      [&](const WantedRange& range, const double* samples) {
        for (uint64_t i = range.first; i < range.end; ++i) {
          ASSERT_EQ(samples[i - range.first], static_cast<double>(i)) << "range " << range.owner;
        }
        owners.push_back(range.owner);
      },
      error, workers);
  EXPECT_TRUE(read);
  return owners;
}

TEST(RangeReadsTest, CloseRangesShareACallAndEveryRangeGetsItsOwnSamples) {
  constexpr uint64_t gap = kReadGapSamples;
  constexpr uint64_t batch = kReadBatchSamples;
  const struct Case {
    const char* name;
    std::vector<WantedRange> ranges;
    std::vector<std::pair<int64_t, int64_t>> calls;
  } cases[] = {
      {"side by side", {{10, 20, 0}, {20, 25, 1}, {25, 26, 2}}, {{10, 16}}},
      {"a gap of the most read with them",
       {{100, 356, 0}, {356 + gap, 400 + gap, 1}},
       {{100, 300 + gap}}},
      {"a sample further apart",
       {{100, 356, 0}, {357 + gap, 400 + gap, 1}},
       {{100, 256}, {357 + gap, 43}}},
      {"one sample", {{7, 8, 3}}, {{7, 1}}},
      {"a whole buffer", {{5, 5 + batch, 0}}, {{5, static_cast<int64_t>(batch)}}},
      {"more than a buffer, side by side: one batch after another",
       {{0, batch / 2, 0}, {batch / 2, batch, 1}, {batch, batch + 3, 2}},
       {{0, static_cast<int64_t>(batch)}, {static_cast<int64_t>(batch), 3}}},
      {"a gap that would overfill the buffer starts the next batch",
       {{0, batch - 10, 0}, {batch, batch + 20, 1}},
       {{0, static_cast<int64_t>(batch) - 10}, {static_cast<int64_t>(batch), 20}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const NumberedSamples source(int64_t{1} << 21);
    std::vector<int32_t> order;
    for (const WantedRange& range : c.ranges) {
      order.push_back(range.owner);
    }
    EXPECT_EQ(ReadAll(source, c.ranges), order);
    EXPECT_EQ(source.calls, c.calls);
  }
}

// With workers, a batch with work enough for several parts is read on them: every range still
// gets exactly its own samples, in order, and the calls, split where a part ends, read every
// sample the calls on one thread read, each once.
TEST(RangeReadsTest, ReadOnWorkersEverySampleIsReadOnceIntoItsPlace) {
  constexpr uint64_t batch = kReadBatchSamples;
  const auto spaced = [](uint64_t count, uint64_t from, uint64_t step, uint64_t length) {
    std::vector<WantedRange> ranges;
    for (uint64_t r = 0; r < count; ++r) {
      ranges.push_back({from + r * step, from + r * step + length, static_cast<int32_t>(r)});
    }
    return ranges;
  };
  std::vector<WantedRange> mixed = spaced(300, 7, 3000, 200);
  for (const WantedRange& range : spaced(4, 2'000'000, batch, batch - 5)) {
    mixed.push_back({range.first, range.end, range.owner + 300});
  }
  const struct Case {
    const char* name;
    std::vector<WantedRange> ranges;
  } cases[] = {
      {"many short ranges far apart", spaced(800, 3, 4000, 256)},
      {"one range filling the buffer", {{5, 5 + batch, 0}}},
      {"short ranges close together, one call", spaced(1500, 11, 300, 100)},
      {"short ones, then long ones batch after batch", mixed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const NumberedSamples alone(int64_t{1} << 22);
    const NumberedSamples shared(int64_t{1} << 22);
    ReadWorkers workers(3);
    std::vector<int32_t> order;
    for (const WantedRange& range : c.ranges) {
      order.push_back(range.owner);
    }
    EXPECT_EQ(ReadAll(alone, c.ranges), order);
    EXPECT_EQ(ReadAll(shared, c.ranges, &workers), order);
    std::vector<std::pair<int64_t, int64_t>> pieces = shared.calls;
    std::sort(pieces.begin(), pieces.end());
    int64_t read = 0;
    for (std::size_t p = 0; p < pieces.size(); ++p) {
      const auto [first, n] = pieces[p];
      if (p > 0) {
        EXPECT_LE(pieces[p - 1].first + pieces[p - 1].second, first) << "read twice at " << first;
      }
      // Inside one call of the reads on one thread.
      const bool inside =
          std::any_of(alone.calls.begin(), alone.calls.end(), [&](const auto& call) {
            return call.first <= first && first + n <= call.first + call.second;
          });
      EXPECT_TRUE(inside) << first << "+" << n;
      read += n;
    }
    int64_t readAlone = 0;
    for (const auto& call : alone.calls) {
      readAlone += call.second;
    }
    EXPECT_EQ(read, readAlone);
  }
}

// On workers too, a failed read in any part fails the whole with its error, nothing of its
// batch handed over.
TEST(RangeReadsTest, AFailedReadOnAWorkerFailsWithItsError) {
  for (const int64_t failFrom : {int64_t{100}, int64_t{1'500'000}, int64_t{3'190'000}}) {
    SCOPED_TRACE(failFrom);
    const NumberedSamples source(int64_t{1} << 22, failFrom);
    std::vector<WantedRange> ranges;
    for (int32_t r = 0; r < 800; ++r) {
      ranges.push_back({uint64_t{4000} * static_cast<uint64_t>(r),
                        uint64_t{4000} * static_cast<uint64_t>(r) + 256, r});
    }
    ReadWorkers workers(3);
    int handed = 0;
    FileError error;
    EXPECT_FALSE(ReadWantedRanges(
        source, ranges, [&](const WantedRange&, const double*) { ++handed; }, error, &workers));
    EXPECT_TRUE(IsFileError(error, kFileReadError));
    EXPECT_EQ(error.systemError, 5);
    EXPECT_EQ(handed, 0);
  }
}

// Samples in memory are handed over where they lie, with no read at all.
TEST(RangeReadsTest, SamplesInMemoryAreHandedOverInPlace) {
  std::vector<double> samples(5000);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<double>(i);
  }
  const MemorySamples memory(samples.data(), static_cast<int64_t>(samples.size()));
  std::vector<const double*> handed;
  FileError error;
  ASSERT_TRUE(ReadWantedRanges(
      memory, {{3, 9, 0}, {4000, 4999, 1}},
      [&](const WantedRange&, const double* at) { handed.push_back(at); }, error));
  EXPECT_EQ(handed, (std::vector<const double*>{&samples[3], &samples[4000]}));
}

// A failed read fails the whole with its error, and nothing of its batch is handed over.
TEST(RangeReadsTest, AFailedReadFailsWithItsError) {
  const NumberedSamples source(int64_t{1} << 21, 5000);
  int handed = 0;
  FileError error;
  EXPECT_FALSE(ReadWantedRanges(
      source, {{10, 20, 0}, {9000, 9100, 1}, {50000, 50001, 2}},
      [&](const WantedRange&, const double*) { ++handed; }, error));
  EXPECT_TRUE(IsFileError(error, kFileReadError));
  EXPECT_EQ(error.systemError, 5);
  EXPECT_EQ(handed, 0);
}

}  // namespace
}  // namespace ktv
