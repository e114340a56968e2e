// A recording changed on disk by another program while it is open: cut, emptied, grown,
// rewritten in place or replaced under its name is told apart from a file that did not
// change, and from then on nothing more is read of it.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "OpenedFiles.h"
#include "TempFolder.h"
#include "WavBytes.h"
#include "files/FileChange.h"
#include "files/RecordingFile.h"
#include "files/SampleWriter.h"

namespace ktv {
namespace {

using test::OpenForTest;
using test::TempFolder;

std::string WavOf(std::size_t count, float first) {
  std::vector<float> floats(count);
  for (std::size_t i = 0; i < count; ++i) {
    floats[i] = first + static_cast<float>(i % 1000) / 8.0f;
  }
  test::WavFields fields;
  fields.data = test::Floats32(floats);
  return fields.Bytes();
}

// Written an hour ago, so that any write now gives it another modification time.
void WriteOld(const std::string& path, const std::string& bytes) {
  test::WriteBytes(path, bytes);
  std::filesystem::last_write_time(path,
                                   std::filesystem::last_write_time(path) - std::chrono::hours(1));
}

void WriteInPlace(const std::string& path, off_t at, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), at), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

TEST(FileChange, WhatAnotherProgramDidToAnOpenFileIsToldOnceAndEndsItsReads) {
  constexpr std::size_t kCount = 5000;
  const struct {
    const char* name;
    std::function<void(const std::string& path, const TempFolder& folder)> change;
    const char* detail;  // null: the file is as it was opened
  } cases[] = {
      {"untouched", [](const std::string&, const TempFolder&) {}, nullptr},
      {"cut short",
       [](const std::string& path, const TempFolder&) { std::filesystem::resize_file(path, 2000); },
       kBecameShorter},
      {"emptied",
       [](const std::string& path, const TempFolder&) { std::filesystem::resize_file(path, 0); },
       kBecameShorter},
      {"grown",
       [](const std::string& path, const TempFolder&) {
         std::filesystem::resize_file(path, 20'044 + 4000);
       },
       kBecameLonger},
      {"rewritten at the same size",
       [](const std::string& path, const TempFolder&) {
         WriteInPlace(path, 44 + 400, test::Floats32({7.0f, 7.0f}));
       },
       kChangedInPlace},
      {"replaced by a rename",
       [](const std::string& path, const TempFolder& folder) {
         WriteOld(folder.Path("new.wav"), WavOf(kCount, 0.0f));
         ASSERT_EQ(::rename(folder.Path("new.wav").c_str(), path.c_str()), 0);
       },
       kReplaced},
      {"removed and written anew",
       [](const std::string& path, const TempFolder&) {
         ASSERT_EQ(::unlink(path.c_str()), 0);
         WriteOld(path, WavOf(kCount, 0.0f));
       },
       kReplaced},
      {"renamed away",
       [](const std::string& path, const TempFolder& folder) {
         ASSERT_EQ(::rename(path.c_str(), folder.Path("moved.wav").c_str()), 0);
       },
       nullptr},
      {"removed",
       [](const std::string& path, const TempFolder&) { ASSERT_EQ(::unlink(path.c_str()), 0); },
       nullptr},
      {"linked under another name",
       [](const std::string& path, const TempFolder& folder) {
         ASSERT_EQ(::link(path.c_str(), folder.Path("other.wav").c_str()), 0);
       },
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string path = folder.Path("run.wav");
    WriteOld(path, WavOf(kCount, 1.0f));
    const auto file = OpenForTest(path);
    ASSERT_NE(file, nullptr);
    const std::vector<double> shown = test::ReadWhole(*file);
    c.change(path, folder);

    FileError error;
    std::vector<double> samples(kCount);
    if (c.detail == nullptr) {
      EXPECT_TRUE(file->Unchanged(error));
      EXPECT_FALSE(file->changed());
      EXPECT_TRUE(file->Read(0, kCount, samples.data(), error));
      EXPECT_EQ(samples, shown);
      continue;
    }
    const std::string told =
        std::string(kFileReadError) + "\ncannot read '" + path + "': " + c.detail;
    ASSERT_FALSE(file->Unchanged(error));
    EXPECT_EQ(FileErrorMessage(FileAccess::kRead, path, error), told);
    EXPECT_TRUE(file->changed());
    // The samples under it are no longer the ones shown, even where they could be read.
    for (const int64_t first : {int64_t{0}, int64_t{4990}}) {
      FileError failed;
      EXPECT_FALSE(file->Read(first, 10, samples.data(), failed)) << first;
      EXPECT_EQ(FileErrorMessage(FileAccess::kRead, path, failed), told) << first;
    }
    // It stays changed whatever happens to the file next.
    std::filesystem::remove(path);
    WriteOld(path, WavOf(kCount, 1.0f));
    FileError again;
    EXPECT_FALSE(file->Unchanged(again));
    EXPECT_EQ(FileErrorMessage(FileAccess::kRead, path, again), told);
    // An index of a file changed in place would describe neither its old content nor its new;
    // the file a new one replaced under its name is still the same.
    IndexCacheKey key;
    EXPECT_EQ(file->CacheKey(key, again), c.detail == kReplaced);
  }
}

// A file its recorder still writes grows by design; once the recorder lets go, what it left
// is the file, and only a change after that is one.
TEST(FileChange, AFollowedFileChangesOnlyAfterItsRecorderLetGo) {
  TempFolder folder;
  const std::string path = folder.Path("live.wav");
  SampleFileOptions options;
  options.durable = true;
  RecordingInfo info;
  info.clockDivider = 50;
  const auto writer = MakeSampleWriter(SampleFileKind::kWav, info, options);
  ASSERT_TRUE(writer->Open(path));
  const std::vector<double> samples(3000, 0.5);
  ASSERT_TRUE(writer->Append(samples.data(), 1000) && writer->Checkpoint());
  const auto file = OpenForTest(path);
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(file->following());
  FileError error;
  ASSERT_TRUE(writer->Append(samples.data(), 1000) && writer->Checkpoint());
  ASSERT_TRUE(file->Refresh(error));
  EXPECT_TRUE(file->Unchanged(error)) << error.detail;
  ASSERT_TRUE(writer->Append(samples.data(), 1000) && writer->Finish());
  ASSERT_TRUE(file->Refresh(error));
  ASSERT_FALSE(file->following());
  EXPECT_EQ(file->count(), 3000);
  EXPECT_TRUE(file->Unchanged(error)) << error.detail;
  IndexCacheKey key;
  EXPECT_TRUE(file->CacheKey(key, error));

  std::filesystem::resize_file(path, 2000);
  EXPECT_FALSE(file->Unchanged(error));
  EXPECT_STREQ(error.detail, kBecameShorter);
}

}  // namespace
}  // namespace ktv
