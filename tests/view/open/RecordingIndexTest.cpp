// A file's index comes from the cache only when the entry is exactly that file's, and is
// then the index a build gives; anything else is built again from the samples, and a cache
// that cannot be written costs only the build.
#include "view/open/RecordingIndex.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "files/SampleWriter.h"
#include "tests/files/TempFolder.h"
#include "tests/files/Unprivileged.h"

namespace ktv {
namespace {

using test::TempFolder;

std::vector<double> Wave(std::size_t count, double phase) {
  std::vector<double> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    samples[i] = static_cast<float>(std::sin(static_cast<double>(i) * 0.001 + phase) * 4.0);
  }
  return samples;
}

void WriteWav(const std::string& path, const std::vector<double>& samples) {
  const auto writer = MakeSampleWriter(SampleFileKind::kWav, RecordingInfo{}, {});
  ASSERT_TRUE(writer->Open(path) && writer->Append(samples.data(), samples.size()) &&
              writer->Finish());
}

std::unique_ptr<RecordingFile> Open(const std::string& path) {
  FileError error;
  std::unique_ptr<RecordingFile> file = OpenRecordingFile(path, error);
  EXPECT_NE(file, nullptr) << error.detail;
  return file;
}

// The index built from the samples themselves, as the reference.
std::vector<uint8_t> BuiltIndex(const std::vector<double>& samples) {
  SampleIndex index;
  index.Append(samples.data(), samples.size());
  return index.Serialise();
}

struct Indexed {
  IndexBuildResult result = IndexBuildResult::kFailed;
  bool built = false;  // the samples were read: the cache did not stand in
  std::vector<uint8_t> index;
};

Indexed IndexOf(const std::string& path, const IndexCache& cache) {
  const std::unique_ptr<RecordingFile> file = Open(path);
  Indexed indexed;
  if (!file) {
    return indexed;
  }
  IndexBuildOptions options;
  options.progress = [&](uint64_t, uint64_t) { indexed.built = true; };
  SampleIndex index;
  FileError error;
  indexed.result = IndexRecordingFile(*file, &cache, index, options, error);
  indexed.index = index.Serialise();
  return indexed;
}

constexpr std::size_t kCount = 300'000;

TEST(RecordingIndex, TheSecondOpenTakesTheBuiltIndexFromTheCache) {
  TempFolder folder;
  const IndexCache cache(folder.Path("cache"));
  const std::vector<double> samples = Wave(kCount, 0.0);
  WriteWav(folder.Path("a.wav"), samples);

  const Indexed first = IndexOf(folder.Path("a.wav"), cache);
  ASSERT_EQ(first.result, IndexBuildResult::kDone);
  EXPECT_TRUE(first.built);
  EXPECT_EQ(first.index, BuiltIndex(samples));
  ASSERT_EQ(test::TempFolder::NamesIn(folder.Path("cache")).size(), 1u);

  const Indexed second = IndexOf(folder.Path("a.wav"), cache);
  EXPECT_EQ(second.result, IndexBuildResult::kDone);
  EXPECT_FALSE(second.built);
  EXPECT_EQ(second.index, first.index);
}

// Whatever changed since the entry was stored, the index is the one of the samples there now.
TEST(RecordingIndex, AnEntryThatIsNotExactlyThisFilesIsBuiltAgain) {
  const struct {
    const char* name;
    std::function<std::vector<double>(const std::string& path, const std::string& cacheFolder)>
        change;
  } cases[] = {
      {"grown",
       [](const std::string& path, const std::string&) {
         std::vector<double> samples = Wave(kCount + 70'000, 0.0);
         WriteWav(path, samples);
         return samples;
       }},
      // Same size and modification time, another inode: another file.
      {"replaced",
       [](const std::string& path, const std::string&) {
         struct stat before {};
         ::stat(path.c_str(), &before);
         std::vector<double> samples = Wave(kCount, 1.0);
         WriteWav(path + ".new", samples);
         const struct timespec times[2] = {before.st_atim, before.st_mtim};
         ::utimensat(AT_FDCWD, (path + ".new").c_str(), times, 0);
         std::filesystem::rename(path + ".new", path);
         return samples;
       }},
      {"entry damaged",
       [](const std::string&, const std::string& cacheFolder) {
         const std::string entry =
             cacheFolder + "/" + test::TempFolder::NamesIn(cacheFolder).front();
         std::string bytes = test::ReadBytes(entry);
         bytes[bytes.size() - 100] ^= 0x10;
         test::WriteBytes(entry, bytes);
         return Wave(kCount, 0.0);
       }},
      // Whole by its checksum, but its last block's low above its high: the pass over every
      // extreme of the entry's map refuses it.
      {"entry unsound",
       [](const std::string& path, const std::string& cacheFolder) {
         const std::vector<double> samples = Wave(kCount, 0.0);
         std::vector<uint8_t> bytes = BuiltIndex(samples);
         const std::size_t lastLow = 24 + ((kCount + 255) / 256 - 1) * 8;
         float high = 0;
         std::memcpy(&high, bytes.data() + lastLow + 4, 4);
         const float low = high + 1;
         std::memcpy(bytes.data() + lastLow, &low, 4);
         IndexCacheKey key;
         FileError error;
         EXPECT_TRUE(Open(path)->CacheKey(key, error));
         EXPECT_TRUE(IndexCache(cacheFolder)
                         .Store(key, kIndexCacheVersion, std::string(bytes.begin(), bytes.end())));
         return samples;
       }},
      {"entry cut short",
       [](const std::string&, const std::string& cacheFolder) {
         const std::string entry =
             cacheFolder + "/" + test::TempFolder::NamesIn(cacheFolder).front();
         std::filesystem::resize_file(entry, std::filesystem::file_size(entry) / 2);
         return Wave(kCount, 0.0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const IndexCache cache(folder.Path("cache"));
    WriteWav(folder.Path("a.wav"), Wave(kCount, 0.0));
    ASSERT_EQ(IndexOf(folder.Path("a.wav"), cache).result, IndexBuildResult::kDone);
    const std::vector<double> now = c.change(folder.Path("a.wav"), folder.Path("cache"));

    const Indexed again = IndexOf(folder.Path("a.wav"), cache);
    EXPECT_EQ(again.result, IndexBuildResult::kDone);
    EXPECT_TRUE(again.built);
    EXPECT_EQ(again.index, BuiltIndex(now));
    // And the entry now is the new one.
    EXPECT_FALSE(IndexOf(folder.Path("a.wav"), cache).built);
  }
}

// An index read in place from its entry's map stays whole however the cache changes under
// it: its entry replaced by a store, then removed with the whole folder.
TEST(RecordingIndex, AnIndexFromTheCacheOutlivesItsEntry) {
  TempFolder folder;
  const IndexCache cache(folder.Path("cache"));
  const std::vector<double> samples = Wave(kCount, 0.0);
  WriteWav(folder.Path("a.wav"), samples);
  ASSERT_TRUE(IndexOf(folder.Path("a.wav"), cache).built);
  const std::unique_ptr<RecordingFile> file = Open(folder.Path("a.wav"));
  ASSERT_NE(file, nullptr);
  SampleIndex index;
  ASSERT_TRUE(LoadCachedIndex(*file, cache, index));

  IndexCacheKey key;
  FileError error;
  ASSERT_TRUE(file->CacheKey(key, error));
  const std::vector<uint8_t> other = BuiltIndex(Wave(kCount, 2.0));
  ASSERT_TRUE(cache.Store(key, kIndexCacheVersion, std::string(other.begin(), other.end())));
  std::filesystem::remove_all(folder.Path("cache"));

  EXPECT_EQ(index.Serialise(), BuiltIndex(samples));
  SampleExtremes whole;
  ASSERT_EQ(index.Extremes(0, kCount, whole).end, kCount);
  EXPECT_EQ(whole.high, *std::max_element(samples.begin(), samples.end()));
  EXPECT_EQ(whole.low, *std::min_element(samples.begin(), samples.end()));
}

// An entry whose payload is a whole, valid index of another count (the samples a reader
// counts in a cut file may change with the reader) is not this reading's index.
TEST(RecordingIndex, ACachedIndexOfAnotherCountIsRefused) {
  TempFolder folder;
  const IndexCache cache(folder.Path("cache"));
  const std::vector<double> samples = Wave(kCount, 0.0);
  WriteWav(folder.Path("a.wav"), samples);
  const std::unique_ptr<RecordingFile> file = Open(folder.Path("a.wav"));
  ASSERT_NE(file, nullptr);
  IndexCacheKey key;
  FileError error;
  ASSERT_TRUE(file->CacheKey(key, error));
  SampleIndex shorter;
  shorter.Append(samples.data(), kCount - 1000);
  const std::vector<uint8_t> bytes = shorter.Serialise();
  ASSERT_TRUE(cache.Store(key, kIndexCacheVersion, std::string(bytes.begin(), bytes.end())));

  SampleIndex index;
  EXPECT_FALSE(LoadCachedIndex(*file, cache, index));
  EXPECT_EQ(index.count(), 0u);
  const Indexed indexed = IndexOf(folder.Path("a.wav"), cache);
  EXPECT_TRUE(indexed.built);
  EXPECT_EQ(indexed.index, BuiltIndex(samples));
}

TEST(RecordingIndex, ACacheThatCannotBeWrittenCostsOnlyTheBuild) {
  TempFolder folder;
  const std::vector<double> samples = Wave(kCount, 0.0);
  WriteWav(folder.Path("a.wav"), samples);
  ::chmod(folder.path().c_str(), 0755);
  ::chmod(folder.Path("a.wav").c_str(), 0644);
  ASSERT_TRUE(std::filesystem::create_directory(folder.Path("locked")));
  ::chmod(folder.Path("locked").c_str(), 0555);
  const std::vector<uint8_t> expected = BuiltIndex(samples);
  // Not a folder at all, and one the user may not write.
  for (const std::string& where : {folder.Path("a.wav") + "/cache", folder.Path("locked")}) {
    SCOPED_TRACE(where);
    const int code = test::RunUnprivileged([&] {
      const IndexCache cache(where);
      const Indexed indexed = IndexOf(folder.Path("a.wav"), cache);
      return indexed.result == IndexBuildResult::kDone && indexed.built && indexed.index == expected
                 ? 0
                 : 1;
    });
    EXPECT_EQ(code, 0);
  }
  EXPECT_TRUE(test::TempFolder::NamesIn(folder.Path("locked")).empty());
}

// A file its recorder still holds changes at every checkpoint: its index is built, never kept.
TEST(RecordingIndex, AFileStillBeingWrittenIsNeverCached) {
  TempFolder folder;
  const IndexCache cache(folder.Path("cache"));
  const std::vector<double> samples = Wave(kCount, 0.0);
  WriteWav(folder.Path("a.wav"), samples);
  const int lock = ::open(folder.Path("a.wav").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);
  const Indexed indexed = IndexOf(folder.Path("a.wav"), cache);
  EXPECT_EQ(indexed.result, IndexBuildResult::kDone);
  EXPECT_EQ(indexed.index, BuiltIndex(samples));
  EXPECT_FALSE(std::filesystem::exists(folder.Path("cache")));
  ::close(lock);
  EXPECT_TRUE(IndexOf(folder.Path("a.wav"), cache).built);
  EXPECT_FALSE(IndexOf(folder.Path("a.wav"), cache).built);
}

}  // namespace
}  // namespace ktv
