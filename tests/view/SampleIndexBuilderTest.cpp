#include "view/SampleIndexBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "tests/view/RandomRecording.h"
#include "tests/view/measure/MeasureFixtures.h"

namespace ktv {
namespace {

using test::FailingSamples;
using test::ReadOnlySamples;

constexpr uint64_t kChunk = 3 * SampleIndex::kJoinAlignment;

SampleIndex WholeIndexOf(const std::vector<double>& samples, std::size_t count) {
  SampleIndex index;
  index.Append(samples.data(), count);
  return index;
}

// The same payload and the same answer for ranges of every length, the upper levels (which
// no payload holds) included.
void ExpectSameIndex(const SampleIndex& want, const SampleIndex& got) {
  ASSERT_EQ(got.count(), want.count());
  ASSERT_EQ(got.Serialise(), want.Serialise());
  std::mt19937 rng(4);
  std::uniform_int_distribution<uint64_t> at(0, want.count());
  for (int r = 0; r < 100; ++r) {
    uint64_t first = at(rng);
    uint64_t end = at(rng);
    if (end < first) {
      std::swap(first, end);
    }
    SampleExtremes a;
    SampleExtremes b;
    want.Extremes(first, end, a);
    got.Extremes(first, end, b);
    ASSERT_EQ(a.high, b.high);
    ASSERT_EQ(a.low, b.low);
    ASSERT_EQ(a.hasNaN, b.hasNaN);
  }
}

// A recording being written: it holds more samples each time its writer says so.
class GrowingSamples final : public SampleSource {
 public:
  explicit GrowingSamples(const std::vector<double>& samples) : samples_(samples) {}
  void Grow(int64_t to) { valid_.store(to); }
  int64_t count() const override { return valid_.load(); }
  bool Read(int64_t first, std::size_t n, double* out, FileError& error) const override {
    return MemorySamples(samples_.data(), valid_.load()).Read(first, n, out, error);
  }

 private:
  const std::vector<double>& samples_;
  std::atomic<int64_t> valid_{0};
};

// On one thread or many, from memory or read as a file, from nothing or from an index
// that already holds a stretch off the chunk boundaries, the index is the one a single
// pass builds.
TEST(SampleIndexBuilderTest, EveryCoreBuildsTheIndexOnePassBuilds) {
  std::mt19937 rng(31);
  for (const std::size_t count :
       {std::size_t{0}, std::size_t{1}, std::size_t{65536}, std::size_t{9 * kChunk + 12345}}) {
    const std::vector<double> samples = test::RandomRecording(rng, count, 5000);
    const SampleIndex whole = WholeIndexOf(samples, count);
    const MemorySamples memory(samples.data(), static_cast<int64_t>(count));
    const ReadOnlySamples file(samples);
    for (const SampleSource* source :
         {static_cast<const SampleSource*>(&memory), static_cast<const SampleSource*>(&file)}) {
      for (const unsigned threads : {1u, 3u, 8u}) {
        for (const std::size_t already : {std::size_t{0}, std::min<std::size_t>(count, 100001)}) {
          SCOPED_TRACE(testing::Message() << count << " samples, " << threads << " threads, "
                                          << already << " indexed before");
          SampleIndex index = WholeIndexOf(samples, already);
          IndexBuildOptions options;
          options.threads = threads;
          options.chunkSamples = kChunk;
          FileError error;
          ASSERT_EQ(ExtendSampleIndex(*source, index, options, error), IndexBuildResult::kDone);
          ExpectSameIndex(whole, index);
        }
      }
    }
  }
}

// A followed recording: each refresh extends the index by what the file holds now, and
// the index of the finished file is that of a fresh open.
TEST(SampleIndexBuilderTest, AFollowedRecordingExtendsItsIndex) {
  std::mt19937 rng(6);
  const std::size_t count = 5 * kChunk + 777;
  const std::vector<double> samples = test::RandomRecording(rng, count);
  GrowingSamples growing(samples);
  SampleIndex index;
  IndexBuildOptions options;
  options.threads = 4;
  options.chunkSamples = kChunk;
  for (const int64_t valid : {int64_t{0}, int64_t{1000}, int64_t{1001}, int64_t{200000},
                              int64_t{kChunk * 2}, static_cast<int64_t>(count)}) {
    growing.Grow(valid);
    FileError error;
    ASSERT_EQ(ExtendSampleIndex(growing, index, options, error), IndexBuildResult::kDone);
    ASSERT_EQ(index.count(), static_cast<uint64_t>(valid));
  }
  ExpectSameIndex(WholeIndexOf(samples, count), index);
}

// Progress comes on the calling thread, never backwards, ending at the whole; a cancel
// stops the build with a valid prefix, which a later build completes.
TEST(SampleIndexBuilderTest, ProgressAndCancel) {
  std::mt19937 rng(2);
  const std::size_t count = 20 * kChunk + 5;
  const std::vector<double> samples = test::RandomRecording(rng, count);
  const ReadOnlySamples file(samples);
  std::atomic<bool> cancel{false};
  IndexBuildOptions options;
  options.threads = 4;
  options.chunkSamples = kChunk;
  options.cancel = &cancel;
  const std::thread::id caller = std::this_thread::get_id();
  std::vector<uint64_t> seen;
  bool closeWindow = true;
  options.progress = [&](uint64_t done, uint64_t total) {
    EXPECT_EQ(std::this_thread::get_id(), caller);
    EXPECT_EQ(total, count);
    seen.push_back(done);
    if (closeWindow && done >= 5 * kChunk) {
      cancel = true;
    }
  };
  SampleIndex index;
  FileError error;
  EXPECT_EQ(ExtendSampleIndex(file, index, options, error), IndexBuildResult::kCancelled);
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(index.count(), seen.back());
  EXPECT_LT(index.count(), count);
  EXPECT_EQ(index.count() % kChunk, 0u);
  ExpectSameIndex(WholeIndexOf(samples, index.count()), index);

  cancel = false;
  closeWindow = false;
  seen.clear();
  EXPECT_EQ(ExtendSampleIndex(file, index, options, error), IndexBuildResult::kDone);
  EXPECT_EQ(seen.back(), count);
  ExpectSameIndex(WholeIndexOf(samples, count), index);

  // Cancelled before it starts, nothing is read.
  cancel = true;
  SampleIndex none;
  const int readsBefore = file.reads.load();
  EXPECT_EQ(ExtendSampleIndex(file, none, options, error), IndexBuildResult::kCancelled);
  EXPECT_EQ(none.count(), 0u);
  EXPECT_EQ(file.reads.load(), readsBefore);
}

// A file cut short while its index is built fails with the read's error, the index holding
// a valid prefix of what could be read.
TEST(SampleIndexBuilderTest, AFailedReadFailsTheBuild) {
  std::mt19937 rng(13);
  const std::size_t count = 12 * kChunk;
  const std::vector<double> samples = test::RandomRecording(rng, count);
  for (const int64_t failFrom : {int64_t{0}, int64_t{kChunk * 7 + 100}, int64_t{count - 1}}) {
    for (const unsigned threads : {1u, 6u}) {
      SCOPED_TRACE(testing::Message() << "failing from " << failFrom << ", " << threads);
      const FailingSamples cut(samples, failFrom);
      IndexBuildOptions options;
      options.threads = threads;
      options.chunkSamples = kChunk;
      SampleIndex index;
      FileError error;
      EXPECT_EQ(ExtendSampleIndex(cut, index, options, error), IndexBuildResult::kFailed);
      EXPECT_TRUE(IsFileError(error, kFileReadError));
      EXPECT_LE(index.count(), static_cast<uint64_t>(failFrom));
      ExpectSameIndex(WholeIndexOf(samples, index.count()), index);
    }
  }
}

}  // namespace
}  // namespace ktv
