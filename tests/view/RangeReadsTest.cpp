// Many short ranges read in few calls: each range gets exactly its own samples, in order,
// whatever calls and batches they were read in; close ranges share a call, far ones do not.

#include <gtest/gtest.h>

#include <cstdint>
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
    calls.emplace_back(first, static_cast<int64_t>(n));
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

 private:
  int64_t count_;
  int64_t failFrom_;
};

// The ranges handed over, each checked sample by sample.
std::vector<int32_t> ReadAll(const SampleSource& source, const std::vector<WantedRange>& ranges) {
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
      error);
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
