/*
 * Checks what WriteWaveformFile leaves on disk when its target exists, is a link, cannot be
 * written or is refused. The fixture supplies a temporary folder and a recording of 10000 samples,
 * which a test writes as it is or with another count. After the call the tests look at the result,
 * the message and the file's bytes or mode, and several list the folder to show that nothing else
 * was left there.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "TempFolder.h"
#include "WriteFailure.h"
#include "files/FileMessages.h"
#include "files/WaveformFile.h"

namespace ktv {
namespace {

using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;

class WriteWaveformFileTest : public ::testing::Test {
 protected:
  // 10000 samples make a file of 80256 bytes, far above the 4096-byte limit of the failing write.
  // A test may change the count, as the next one gets a new fixture.
  WriteWaveformFileTest() {
    settings_.sampleCount = 10000;
    for (int i = 0; i < settings_.sampleCount; ++i) {
      samples_[i] = i * 0.001;
    }
  }

  TempFolder folder_;
  AcquisitionSettings settings_;
  SampleStore samples_;
};

TEST_F(WriteWaveformFileTest, AFailedWriteKeepsThePreviousFileAndLeavesNoTemporary) {
  const std::string path = folder_.Path("old.zdw");
  const std::string previous = "the previous recording";
  WriteBytes(path, previous);
  // An expectation that failed in the child would not reach the test runner's process, so the
  // outcome comes back as an exit code. The old file is written before this, outside the limit.
  const int result = test::RunWithFileSizeLimit(4096, [&] {
    std::string message;
    const bool ok = WriteWaveformFile(path, settings_, samples_.data(), message);
    const std::string expected =
        std::string(kFileWriteError) + "\ncannot write '" + path + "': file too large";
    return ok ? 1 : (message == expected ? 0 : 2);
  });
  EXPECT_EQ(result, 0) << "1: reported success, 2: wrong text";
  EXPECT_EQ(ReadBytes(path), previous);
  EXPECT_EQ(folder_.Names(), std::vector<std::string>{"old.zdw"});
}

TEST_F(WriteWaveformFileTest, ReplacesALongerFileWithExactlyTheNewBytes) {
  const std::string path = folder_.Path("long.zdw");
  // Far longer than the 280 bytes that replace it, so a tail left from the old file would show in
  // the size.
  WriteBytes(path, std::string(500000, 'x'));
  settings_.sampleCount = 3;
  std::string message;
  ASSERT_TRUE(WriteWaveformFile(path, settings_, samples_.data(), message));
  EXPECT_EQ(ReadBytes(path).size(), 256u + 24u);
  EXPECT_EQ(folder_.Names(), std::vector<std::string>{"long.zdw"});
}

TEST_F(WriteWaveformFileTest, KeepsThePermissionsOfTheFileItReplaces) {
  const std::string existing = folder_.Path("existing.zdw");
  WriteBytes(existing, "old");
  // chmod is not subject to the umask, so the old file has exactly this mode.
  ASSERT_EQ(::chmod(existing.c_str(), 0640), 0);
  std::string message;
  ASSERT_TRUE(WriteWaveformFile(existing, settings_, samples_.data(), message));
  struct stat info {};
  ASSERT_EQ(::stat(existing.c_str(), &info), 0);
  // The mask drops the file type bits that st_mode also holds.
  EXPECT_EQ(info.st_mode & 07777, 0640u);

  // A new file is to get 0666 without the bits of the umask: 0666 less 0027 is 0640. The umask
  // belongs to the whole process, so it is put back before an assertion can leave the test.
  const mode_t mask = ::umask(0027);
  const std::string fresh = folder_.Path("fresh.zdw");
  const bool written = WriteWaveformFile(fresh, settings_, samples_.data(), message);
  ::umask(mask);
  ASSERT_TRUE(written);
  ASSERT_EQ(::stat(fresh.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(WriteWaveformFileTest, ASymbolicLinkStaysALinkToTheNewFile) {
  const std::string real = folder_.Path("real.zdw");
  const std::string link = folder_.Path("link.zdw");
  WriteBytes(real, "old");
  std::filesystem::create_symlink(real, link);
  std::string message;
  ASSERT_TRUE(WriteWaveformFile(link, settings_, samples_.data(), message));
  // is_symlink looks at the link itself; a file renamed over the link would have turned it into a
  // regular file.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadBytes(real).size(), 256u + 80000u);
}

TEST_F(WriteWaveformFileTest, TargetsThatCannotBeCreatedGiveTheOpenError) {
  const std::string fifo = folder_.Path("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_TRUE(std::filesystem::create_directory(folder_.Path("dir")));
  const struct {
    std::string path;
    const char* reason;
  } cases[] = {{folder_.Path("dir"), "is a directory"},
               {folder_.Path("no/such/folder.zdw"), "no such file or directory"},
               {fifo, "invalid argument"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string message;
    EXPECT_FALSE(WriteWaveformFile(c.path, settings_, samples_.data(), message));
    EXPECT_EQ(message,
              std::string(kFileOpenError) + "\ncannot write '" + c.path + "': " + c.reason);
  }
  // The refused targets must still be what they were, and the missing folders must not have been
  // created.
  EXPECT_TRUE(std::filesystem::is_directory(folder_.Path("dir")));
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
  EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"dir", "pipe"}));
}

TEST_F(WriteWaveformFileTest, RefusesACountOutsideTheStore) {
  // The values just outside the range on either side. The writer's range starts at 0, whereas the
  // reader's starts at 1.
  for (int32_t count : {-1, kMaxSamples + 1}) {
    settings_.sampleCount = count;
    std::string message;
    EXPECT_FALSE(WriteWaveformFile(folder_.Path("bad.zdw"), settings_, samples_.data(), message));
    EXPECT_EQ(message, std::string(kFileWriteError) + "\ncannot write '" + folder_.Path("bad.zdw") +
                           "': the recording's sample count is not 0 to 1000000");
  }
  // A refused count must not leave even an empty file behind.
  EXPECT_TRUE(folder_.Names().empty());
}

// The first call leaves the sync mode at its default. Only the contents are compared, as the mode
// must not affect them.
TEST_F(WriteWaveformFileTest, UnsyncedWritesTheSameBytes) {
  std::string message;
  ASSERT_TRUE(WriteWaveformFile(folder_.Path("a.zdw"), settings_, samples_.data(), message));
  ASSERT_TRUE(WriteWaveformFile(folder_.Path("b.zdw"), settings_, samples_.data(), message,
                                SyncMode::kUnsynced));
  EXPECT_EQ(ReadBytes(folder_.Path("a.zdw")), ReadBytes(folder_.Path("b.zdw")));
}

}  // namespace
}  // namespace ktv
