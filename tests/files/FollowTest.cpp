// A recording opened while the recorder writes it: each refresh counts what the writer's last
// checkpoint made valid, never past what the file holds, and once the writer lets go of its
// lock the file reads as a fresh open of it does.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include "OpenedFiles.h"
#include "TempFolder.h"
#include "WavBytes.h"
#include "files/RecordingFile.h"
#include "files/SampleWriter.h"

namespace ktv {
namespace {

using test::OpenForTest;
using test::ReadWhole;
using test::TempFolder;

std::vector<double> Counter(std::size_t first, std::size_t count) {
  std::vector<double> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    samples[i] = static_cast<double>((first + i) % 100'000) / 8.0;  // exact in float32
  }
  return samples;
}

uint64_t FileSize(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0);
  return static_cast<uint64_t>(status.st_size);
}

TEST(FollowedRecording, CountsEachCheckpointAndEndsAsAFreshOpenReadsIt) {
  for (const SampleFileKind kind : {SampleFileKind::kWav, SampleFileKind::kWaveform}) {
    SCOPED_TRACE(static_cast<int>(kind));
    TempFolder folder;
    const std::string path = folder.Path("rec");
    SampleFileOptions options;
    options.durable = true;
    RecordingInfo info;
    info.clockDivider = 50;
    const auto writer = MakeSampleWriter(kind, info, options);
    ASSERT_TRUE(writer->Open(path));
    // A waveform file is in place once it holds a sample.
    ASSERT_TRUE(writer->Append(Counter(0, 1000).data(), 1000) && writer->Checkpoint());
    const auto file = OpenForTest(path);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->following());
    EXPECT_EQ(file->InMemory(), nullptr) << "a growing file is read where it is";
    EXPECT_EQ(file->count(), 1000);
    const uint64_t checkpointed = FileSize(path);

    // Written but not yet made valid by a checkpoint: not counted, though in the file.
    const std::size_t more = 300'000;
    ASSERT_TRUE(writer->Append(Counter(1000, more).data(), more));
    ASSERT_GT(FileSize(path), checkpointed) << "the test needs the bytes in the file";
    FileError error;
    ASSERT_TRUE(file->Refresh(error));
    EXPECT_EQ(file->count(), 1000);
    EXPECT_TRUE(file->following());

    ASSERT_TRUE(writer->Checkpoint());
    ASSERT_TRUE(file->Refresh(error));
    EXPECT_EQ(file->count(), static_cast<int64_t>(1000 + more));
    EXPECT_EQ(ReadWhole(*file), Counter(0, 1000 + more));

    ASSERT_TRUE(writer->Append(Counter(1000 + more, 5).data(), 5));
    ASSERT_TRUE(writer->Finish());
    ASSERT_TRUE(file->Refresh(error));
    EXPECT_FALSE(file->following());
    const auto fresh = OpenForTest(path);
    ASSERT_NE(fresh, nullptr);
    EXPECT_FALSE(fresh->following());
    EXPECT_EQ(file->count(), fresh->count());
    EXPECT_EQ(ReadWhole(*file), ReadWhole(*fresh));
    EXPECT_EQ(file->description(), fresh->description());
  }
}

// A header that counts more than the file holds yet (a writer whose samples are still on their
// way): only whole samples the file's size holds are counted.
TEST(FollowedRecording, NeverCountsPastTheWholeSamplesTheFileHolds) {
  TempFolder folder;
  const std::string path = folder.Path("held.wav");
  test::WavFields fields;
  fields.data = test::Floats32(std::vector<float>(1000, 0.25f));
  const std::string whole = fields.Bytes();
  const std::size_t header = whole.size() - fields.data.size();
  test::WriteBytes(path, whole.substr(0, header + 500 * 4 + 3));
  const int writer = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::flock(writer, LOCK_EX), 0);
  const auto file = OpenForTest(path);
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file->following());
  EXPECT_EQ(file->count(), 500);
  EXPECT_EQ(file->note(), "") << "a file being written is not one cut short";
  FileError error;
  ASSERT_EQ(::write(writer, whole.data() + header + 2003, 1201), 1201);
  ASSERT_TRUE(file->Refresh(error));
  EXPECT_EQ(file->count(), 801);
  ASSERT_EQ(::write(writer, whole.data() + header + 3204, whole.size() - header - 3204),
            static_cast<ssize_t>(whole.size() - header - 3204));
  ASSERT_TRUE(file->Refresh(error));
  EXPECT_EQ(file->count(), 1000);
  EXPECT_TRUE(file->following());
  ::close(writer);
  ASSERT_TRUE(file->Refresh(error));
  EXPECT_FALSE(file->following());
  EXPECT_EQ(ReadWhole(*file), std::vector<double>(1000, 0.25));
}

// A followed file whose header goes back, or becomes another format: the refresh fails with
// the read error and the count stays.
TEST(FollowedRecording, AHeaderThatGoesBackOrChangesIsAReadError) {
  test::WavFields fields;
  fields.data = test::Floats32(std::vector<float>(100, 1.0f));
  test::WavFields fewer = fields;
  fewer.dataSize = 40;
  test::WavFields doubles = fields;
  doubles.bits = 64;
  const struct {
    const char* name;
    std::string header;
    const char* cause;
  } cases[] = {
      {"fewer", fewer.Bytes(), "it became shorter while it was open"},
      {"doubles", doubles.Bytes(), "it changed while it was open"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string path = folder.Path("a.wav");
    test::WriteBytes(path, fields.Bytes());
    const int writer = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);
    const auto file = OpenForTest(path);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->count(), 100);
    const std::size_t header = c.header.size() - fields.data.size();
    ASSERT_EQ(::pwrite(writer, c.header.data(), header, 0), static_cast<ssize_t>(header));
    FileError error;
    EXPECT_FALSE(file->Refresh(error));
    EXPECT_EQ(FileErrorMessage(FileAccess::kRead, path, error),
              std::string(kFileReadError) + "\ncannot read '" + path + "': " + c.cause);
    EXPECT_EQ(file->count(), 100);
    ::close(writer);
  }
}

}  // namespace
}  // namespace ktv
