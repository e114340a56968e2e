// The index cache: an entry comes back only for exactly the file it was stored for, whole and
// unchanged; anything else is refused so that the index is built again. A cache that cannot
// be written costs only the time to build it.
#include "files/IndexCache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <optional>

#include "TempFolder.h"
#include "Unprivileged.h"
#include "files/CacheFolder.h"
#include "files/Checksum.h"
#include "files/IndexCacheTrim.h"
#include "files/RecordingFile.h"
#include "files/SampleWriter.h"

namespace ktv {
namespace {

using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;

constexpr uint32_t kVersion = 7;

std::string WriteRecording(const std::string& path, std::size_t count) {
  const auto writer = MakeSampleWriter(SampleFileKind::kWav, RecordingInfo{}, {});
  const std::vector<double> samples(count, 0.5);
  EXPECT_TRUE(writer->Open(path) && writer->Append(samples.data(), count) && writer->Finish());
  return path;
}

IndexCacheKey KeyOf(const std::string& path) {
  FileError error;
  const auto file = OpenRecordingFile(path, error);
  IndexCacheKey key;
  EXPECT_TRUE(file != nullptr && file->CacheKey(key, error));
  return key;
}

// A payload of every byte value, long enough for the checksum's four lanes.
std::string Payload() {
  std::string payload;
  for (int i = 0; i < 1000; ++i) {
    payload.push_back(static_cast<char>(i * 7));
  }
  return payload;
}

TEST(IndexCache, GivesBackWhatWasStoredForExactlyThatFile) {
  TempFolder folder;
  const std::string recording = WriteRecording(folder.Path("a.wav"), 100);
  const IndexCacheKey key = KeyOf(recording);
  char resolved[PATH_MAX];
  ASSERT_NE(::realpath(recording.c_str(), resolved), nullptr);
  EXPECT_EQ(key.canonicalPath, resolved);
  EXPECT_GT(key.size, 100u * 4);
  const IndexCache cache(folder.Path("cache/ktv58"));
  std::string payload;
  EXPECT_FALSE(cache.Load(key, kVersion, payload)) << "nothing stored yet";
  ASSERT_TRUE(cache.Store(key, kVersion, Payload()));
  ASSERT_TRUE(cache.Load(key, kVersion, payload));
  EXPECT_EQ(payload, Payload());
  EXPECT_FALSE(cache.Load(key, kVersion + 1, payload)) << "another payload version";
  // One entry, named by a hash: the user's path is not in the name, nothing else is left.
  const std::vector<std::string> names = TempFolder::NamesIn(folder.Path("cache/ktv58"));
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].size(), 16u + 6u);
  EXPECT_EQ(names[0].find("a.wav"), std::string::npos);
  EXPECT_EQ(cache.EntryPath(key), folder.Path("cache/ktv58/") + names[0]);
  // Stored again (a rebuilt index): replaced, still one entry.
  ASSERT_TRUE(cache.Store(key, kVersion, "new"));
  ASSERT_TRUE(cache.Load(key, kVersion, payload));
  EXPECT_EQ(payload, "new");
  EXPECT_EQ(TempFolder::NamesIn(folder.Path("cache/ktv58")).size(), 1u);
  // An empty payload is a payload.
  ASSERT_TRUE(cache.Store(key, kVersion, ""));
  ASSERT_TRUE(cache.Load(key, kVersion, payload));
  EXPECT_EQ(payload, "");
}

// The file changed since its entry was stored: a new key, and the old entry is not given.
TEST(IndexCache, AFileThatGrewOrWasReplacedFindsNoEntry) {
  TempFolder folder;
  const IndexCache cache(folder.Path("cache"));
  const std::string path = WriteRecording(folder.Path("a.wav"), 100);
  const IndexCacheKey before = KeyOf(path);
  ASSERT_TRUE(cache.Store(before, kVersion, Payload()));
  std::string payload;

  // Grown: one more sample appended.
  WriteBytes(path, ReadBytes(path) + std::string(4, '\0'));
  const IndexCacheKey grown = KeyOf(path);
  EXPECT_NE(grown.size, before.size);
  EXPECT_FALSE(cache.Load(grown, kVersion, payload));

  // Replaced by another file of the same size and modification time: only its inode differs.
  ASSERT_TRUE(cache.Store(grown, kVersion, Payload()));
  const std::string other = folder.Path("other.wav");
  WriteBytes(other, ReadBytes(path));
  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  const struct timespec times[2] = {status.st_atim, status.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, other.c_str(), times, 0), 0);
  ASSERT_EQ(::rename(other.c_str(), path.c_str()), 0);
  const IndexCacheKey replaced = KeyOf(path);
  EXPECT_EQ(replaced.size, grown.size);
  EXPECT_EQ(replaced.modifiedNs, grown.modifiedNs);
  EXPECT_EQ(replaced.canonicalPath, grown.canonicalPath);
  EXPECT_NE(replaced.inode, grown.inode);
  EXPECT_FALSE(cache.Load(replaced, kVersion, payload));
  EXPECT_TRUE(cache.Load(grown, kVersion, payload)) << "the entry itself is whole";
}

// Every way an entry can be wrong is refused: cut, lengthened, any byte changed, another
// program's file in its place.
TEST(IndexCache, ADamagedTruncatedOrForeignEntryIsRefused) {
  TempFolder folder;
  const IndexCache cache(folder.Path("cache"));
  const IndexCacheKey key = KeyOf(WriteRecording(folder.Path("a.wav"), 10));
  ASSERT_TRUE(cache.Store(key, kVersion, Payload()));
  const std::string entry = cache.EntryPath(key);
  const std::string good = ReadBytes(entry);
  std::vector<std::pair<std::string, std::string>> cases = {
      {"empty", ""},
      {"cut in the header", good.substr(0, 40)},
      {"cut in the payload", good.substr(0, good.size() - 1)},
      {"lengthened", good + "x"},
      {"foreign", std::string(good.size(), 'k')},
  };
  // One bit flipped at a time in every part: magic, versions, key, lengths, checksums, the
  // path and the payload.
  for (std::size_t at = 0; at < good.size(); at += at < 100 ? 1 : 97) {
    std::string flipped = good;
    flipped[at] = static_cast<char>(flipped[at] ^ 0x10);
    cases.emplace_back("byte " + std::to_string(at), flipped);
  }
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    WriteBytes(entry, bytes);
    std::string payload = "untouched";
    EXPECT_FALSE(cache.Load(key, kVersion, payload));
    EXPECT_EQ(payload, "untouched");
  }
  WriteBytes(entry, good);
  std::string payload;
  EXPECT_TRUE(cache.Load(key, kVersion, payload)) << "the fixture's entry itself is good";
}

// Whatever the length of the recording's path, the payload starts on a multiple of 8 bytes
// (the zeros before it are checked like any other byte), so an index's doubles can be read
// where they lie; bytes kept from the map stay as they were while the entry is replaced and
// removed.
TEST(IndexCache, APayloadIsAlignedAndKeptPastItsEntry) {
  TempFolder folder;
  const IndexCache cache(folder.Path("cache"));
  for (std::string name = "a.wav"; name.size() < 5 + 8; name = "x" + name) {
    SCOPED_TRACE(name);
    const IndexCacheKey key = KeyOf(WriteRecording(folder.Path(name), 10));
    ASSERT_TRUE(cache.Store(key, kVersion, Payload()));
    IndexCache::Keeper kept;
    const uint8_t* keptBytes = nullptr;
    ASSERT_TRUE(cache.LoadInPlace(
        key, kVersion, [&](const uint8_t* bytes, std::size_t n, const IndexCache::Keeper& keep) {
          EXPECT_EQ(reinterpret_cast<uintptr_t>(bytes) % 8, 0u);
          EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), n), Payload());
          kept = keep;
          keptBytes = bytes;
          return true;
        }));
    const std::string entry = cache.EntryPath(key);
    const std::string good = ReadBytes(entry);
    const std::size_t gap = 80 + key.canonicalPath.size();
    if (gap % 8 != 0) {
      std::string stray = good;
      stray[gap] = 1;
      WriteBytes(entry, stray);
      std::string payload;
      EXPECT_FALSE(cache.Load(key, kVersion, payload)) << "a byte between path and payload";
    }
    ASSERT_TRUE(cache.Store(key, kVersion, "replaced"));
    ASSERT_EQ(::unlink(entry.c_str()), 0);
    if (kept != nullptr) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(keptBytes), Payload().size()), Payload());
    }
  }
}

// A folder that cannot be made or written: Store says false and leaves nothing behind;
// nothing throws or prints.
TEST(IndexCache, AFolderThatCannotBeWrittenOnlyCostsTheCache) {
  TempFolder folder;
  const IndexCacheKey key = KeyOf(WriteRecording(folder.Path("a.wav"), 10));
  WriteBytes(folder.Path("file"), "not a folder");
  std::string payload;
  for (const std::string& where : {folder.Path("file/ktv58"), std::string()}) {
    SCOPED_TRACE(where);
    const IndexCache cache(where);
    EXPECT_FALSE(cache.Store(key, kVersion, Payload()));
    EXPECT_FALSE(cache.Load(key, kVersion, payload));
  }
  ASSERT_EQ(::mkdir(folder.Path("locked").c_str(), 0755), 0);
  ASSERT_EQ(::chmod(folder.Path("").c_str(), 0755), 0);
  const int result = test::RunUnprivileged([&] {
    const IndexCache cache(folder.Path("locked"));
    return cache.Store(key, kVersion, Payload()) ? 1 : 0;
  });
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(TempFolder::NamesIn(folder.Path("locked")).empty());
}

// The user's cache folder, by the XDG rules.
TEST(CacheFolder, IsUnderXdgCacheHomeElseHomeDotCache) {
  const auto saved = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
  };
  const std::optional<std::string> cache = saved("XDG_CACHE_HOME");
  const std::optional<std::string> home = saved("HOME");
  const struct {
    const char* cache;
    const char* home;
    std::string folder;
  } cases[] = {
      {"/x/cache", "/home/u", "/x/cache/ktv58"},
      {"relative/cache", "/home/u", "/home/u/.cache/ktv58"},
      {"", "/home/u", "/home/u/.cache/ktv58"},
      {nullptr, "/home/u", "/home/u/.cache/ktv58"},
      {nullptr, nullptr, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    c.cache != nullptr ? ::setenv("XDG_CACHE_HOME", c.cache, 1) : ::unsetenv("XDG_CACHE_HOME");
    c.home != nullptr ? ::setenv("HOME", c.home, 1) : ::unsetenv("HOME");
    EXPECT_EQ(CacheFolder(), c.folder);
  }
  cache ? ::setenv("XDG_CACHE_HOME", cache->c_str(), 1) : ::unsetenv("XDG_CACHE_HOME");
  home ? ::setenv("HOME", home->c_str(), 1) : ::unsetenv("HOME");
}

// xxHash64's published values: short inputs, and one long enough for its four lanes.
TEST(Checksum64, IsXxHash64) {
  const struct {
    std::string text;
    uint64_t hash;
  } cases[] = {
      {"", 0xEF46DB3751D8E999ull},
      {"a", 0xD24EC4F1A98C6E5Bull},
      {"abc", 0x44BC2CF5AD770999ull},
      {"Nobody inspects the spammish repetition", 0xFBCEA83C8A378BF1ull},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Checksum64(c.text.data(), c.text.size()), c.hash) << c.text;
  }
}

// The file's modification time set `secondsAgo` seconds back.
void Age(const std::string& path, int secondsAgo) {
  struct timespec times[2]{};
  ::clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= secondsAgo;
  times[1] = times[0];
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

void WriteAged(const std::string& path, std::size_t bytes, int secondsAgo) {
  WriteBytes(path, std::string(bytes, 'x'));
  Age(path, secondsAgo);
}

TEST(IndexCacheTrim, RemovesTheLeastRecentlyUsedEntriesBeyondTheBudgetAndNothingElse) {
  const std::string a = "000000000000000a.index";
  const std::string b = "000000000000000b.index";
  const std::string c = "000000000000000c.index";
  struct Case {
    const char* what;
    uint64_t budget;
    std::string keep;
    std::vector<std::string> left;
  };
  const Case cases[] = {
      {"within the budget", 300, "", {a, b, c}}, {"the oldest goes first", 250, "", {b, c}},
      {"down to the budget", 100, "", {c}},      {"the entry just stored stays", 0, a, {a}},
      {"the kept one counts", 200, a, {a, c}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    TempFolder folder;
    WriteAged(folder.Path(a), 100, 300);
    WriteAged(folder.Path(b), 100, 200);
    WriteAged(folder.Path(c), 100, 100);
    TrimIndexCache(folder.path(), test.budget, test.keep.empty() ? "" : folder.Path(test.keep));
    EXPECT_EQ(folder.Names(), test.left);
  }
}

TEST(IndexCacheTrim, LeavesForeignFilesAndRemovesOnlyStaleTemporaries) {
  TempFolder folder;
  const std::vector<std::string> foreign = {"notes.txt", "0123.index", "000000000000000A.index",
                                            "000000000000000d.index.bak", ".ktv58-notes"};
  for (const std::string& name : foreign) {
    WriteAged(folder.Path(name), 10, 7200);
  }
  // A store still writing, a link and a folder named like entries.
  WriteAged(folder.Path(".ktv58-abcdef"), 10, 60);
  WriteAged(folder.Path(".ktv58-old123"), 10, 7200);
  WriteAged(folder.Path("target"), 10, 7200);
  ASSERT_EQ(::symlink("target", folder.Path("00000000000000e1.index").c_str()), 0);
  ASSERT_EQ(::mkdir(folder.Path("00000000000000e2.index").c_str(), 0700), 0);
  WriteAged(folder.Path("00000000000000e3.index"), 10, 7200);
  TrimIndexCache(folder.path(), 0, "");
  std::vector<std::string> expected = foreign;
  expected.insert(expected.end(),
                  {".ktv58-abcdef", "target", "00000000000000e1.index", "00000000000000e2.index"});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(folder.Names(), expected);
}

TEST(IndexCacheTrim, AStoreKeepsTheCacheWithinItsBudgetAndAUseMakesAnEntryRecent) {
  TempFolder folder;
  const IndexCache cache(folder.Path("cache"));
  const IndexCacheKey first = KeyOf(WriteRecording(folder.Path("first.wav"), 10));
  const IndexCacheKey second = KeyOf(WriteRecording(folder.Path("second.wav"), 10));
  ASSERT_TRUE(cache.Store(first, kVersion, Payload()));
  ASSERT_TRUE(cache.Store(second, kVersion, Payload()));
  // Both older than now, the first the older; then the first is used.
  Age(cache.EntryPath(first), 200);
  Age(cache.EntryPath(second), 100);
  std::string payload;
  ASSERT_TRUE(cache.Load(first, kVersion, payload));
  struct stat entry {};
  ASSERT_EQ(::stat(cache.EntryPath(first).c_str(), &entry), 0);
  TrimIndexCache(folder.Path("cache"), static_cast<uint64_t>(entry.st_size), "");
  EXPECT_TRUE(cache.Load(first, kVersion, payload));
  EXPECT_FALSE(cache.Load(second, kVersion, payload));
  EXPECT_EQ(TempFolder::NamesIn(folder.Path("cache")).size(), 1u);
}

}  // namespace
}  // namespace ktv
