// The markers file: round trips, every way a damaged one is refused with its line, and the
// recording beside it never touched.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "files/FileMessages.h"
#include "files/MarkerFile.h"
#include "tests/files/TempFolder.h"
#include "tests/files/Unprivileged.h"

namespace ktv {
namespace {

using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;

// The markers go in out of order and two share position 900, so the test shows that the writer
// sorts by position and that equal positions are neither merged nor refused. The names cover a
// non-ASCII one and one with two spaces in a row, which has to come back with both.
TEST(MarkerFile, RoundTripsSortedByPositionAndRemovesAnEmptyList) {
  TempFolder folder;
  const std::string recording = folder.Path("run.wav");
  WriteBytes(recording, "RIFF the recording's own bytes");
  const std::string path = MarkersPathOf(recording);
  EXPECT_EQ(path, recording + ".markers");
  const std::vector<Marker> markers = {
      {900, "burst end"}, {5, "Start"}, {900, "二つ目"}, {0, "zero"}, {999, "a b  c"}};
  std::string message;
  ASSERT_TRUE(WriteMarkers(path, markers, message)) << message;
  EXPECT_EQ(ReadBytes(path),
            "ktv58-markers 1\n0\tzero\n5\tStart\n900\tburst end\n900\t二つ目\n999\ta b  c\n");
  std::vector<Marker> read;
  // The 1000 is the recording's sample count, so 999 is the last position a marker may have. The
  // same count refuses position 1000 in the damaged cases below.
  ASSERT_TRUE(ReadMarkers(path, 1000, read, message)) << message;
  const std::vector<Marker> sorted = {
      {0, "zero"}, {5, "Start"}, {900, "burst end"}, {900, "二つ目"}, {999, "a b  c"}};
  EXPECT_EQ(read, sorted);
  EXPECT_EQ(ReadBytes(recording), "RIFF the recording's own bytes");

  // Writing an empty list deletes the markers file instead of leaving a bare header. The folder
  // listing also shows that no helper file stays behind from either write.
  ASSERT_TRUE(WriteMarkers(path, {}, message)) << message;
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"run.wav"});
  // No file is no markers, not a fault; removing what is not there is no fault either.
  read = sorted;
  // The list still holds five markers here, so finding it empty afterwards proves that the reader
  // clears it even when there is no file to read.
  ASSERT_TRUE(ReadMarkers(path, 1000, read, message));
  EXPECT_TRUE(read.empty());
  EXPECT_TRUE(WriteMarkers(path, {}, message));
}

// Each case is read against a recording of 1000 samples. A cause may be just the start of the
// expected text, because it is searched for and not compared whole.
TEST(MarkerFile, ADamagedFileIsRefusedWholeWithItsLine) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* cause;  // the second line of the message
  } cases[] = {
      {"empty", "", "line 1: the file is empty"},
      {"another header", "ktv58-markers 2\n",
       "line 1: not a markers file (no \"ktv58-markers 1\")"},
      {"CR LF", "ktv58-markers 1\r\n1\ta\r\n", "line 1: not a markers file"},
      {"no tab", "ktv58-markers 1\n12 name\n", "line 2: no sample position and tab"},
      {"signed", "ktv58-markers 1\n-1\tx\n", "line 2: no sample position and tab"},
      {"not a number", "ktv58-markers 1\n5\ta\n1e3\tb\n", "line 3: no sample position and tab"},
      {"too many digits", "ktv58-markers 1\n9999999999999999999\tx\n",
       "line 2: no sample position and tab"},
      {"beyond the end", "ktv58-markers 1\n1000\tend\n",
       "line 2: sample 1000 lies beyond the recording's 1000 samples"},
      {"no name", "ktv58-markers 1\n7\t\n",
       "line 2: the name is empty, not UTF-8 or holds a control character"},
      {"a tab in the name", "ktv58-markers 1\n7\ta\tb\n", "line 2: the name is empty"},
      {"not UTF-8", "ktv58-markers 1\n7\t\xff\xfe\n", "line 2: the name is empty"},
      {"overlong UTF-8", "ktv58-markers 1\n7\t\xc0\xaf\n", "line 2: the name is empty"},
      {"cut short", "ktv58-markers 1\n7\tlast", "line 2: the file ends inside a line"},
      {"an empty line", "ktv58-markers 1\n\n", "line 2: no sample position and tab"},
  };
  TempFolder folder;
  const std::string path = folder.Path("run.wav.markers");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(path, c.bytes);
    std::vector<Marker> markers = {{1, "kept?"}};
    std::string message;
    EXPECT_FALSE(ReadMarkers(path, 1000, markers, message));
    EXPECT_TRUE(markers.empty());
    // The message has two lines: the general format error, then the path and the cause. The cause
    // is searched for only behind this prefix, so text in the path cannot match it.
    const std::string expected = std::string(kFileFormatError) + "\ncannot read '" + path + "': ";
    EXPECT_EQ(message.substr(0, expected.size()), expected);
    EXPECT_NE(message.find(c.cause, expected.size()), std::string::npos) << message;
    // The refused file is left as it was for the user to mend.
    EXPECT_EQ(ReadBytes(path), c.bytes);
  }
}

TEST(MarkerFile, NamesAreUtf8WithoutControlCharacters) {
  for (const char* good : {"a", "M1", "ß", "二", "😀", "tab-free name"}) {
    EXPECT_TRUE(IsMarkerName(good)) << good;
  }
  // After the empty name and the line breaks come DEL, the control character U+0085, the surrogate
  // U+D800, a code point just above U+10FFFF, and the first two bytes of a three-byte character.
  for (const char* bad :
       {"", "a\nb", "a\rb", "\x7f", "\xc2\x85", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe4\xba"}) {
    EXPECT_FALSE(IsMarkerName(bad)) << bad;
  }
  TempFolder folder;
  std::string message;
  // A tab would be read back as a field separator, so the name is refused on writing. The folder
  // stays empty, which shows that the refusal leaves no half-written file.
  EXPECT_FALSE(WriteMarkers(folder.Path("x.markers"), {{1, "a\tb"}}, message));
  EXPECT_NE(message.find("a marker has no name it can keep"), std::string::npos);
  EXPECT_TRUE(folder.Names().empty());
}

TEST(MarkerFile, FilesThatCannotBeReadOrWrittenSayWhy) {
  TempFolder folder;
  std::string message;
  std::vector<Marker> markers;
  // A folder under that name.
  ASSERT_EQ(::mkdir(folder.Path("d.markers").c_str(), 0755), 0);
  EXPECT_FALSE(ReadMarkers(folder.Path("d.markers"), 10, markers, message));
  EXPECT_NE(message.find("not a regular file"), std::string::npos) << message;
  EXPECT_FALSE(WriteMarkers(folder.Path("d.markers"), {{1, "a"}}, message));
  EXPECT_EQ(message.substr(0, message.find('\n')), kFileOpenError);
  // A file too large to be a list of markers is not read in.
  WriteBytes(folder.Path("big.markers"), "ktv58-markers 1\n");
  // Here truncate makes the file longer: it grows to 17 MiB of zero bytes behind a valid header,
  // so the size is what the refusal has to be about.
  ASSERT_EQ(::truncate(folder.Path("big.markers").c_str(), 17 << 20), 0);
  EXPECT_FALSE(ReadMarkers(folder.Path("big.markers"), 10, markers, message));
  EXPECT_NE(message.find("too large for a markers file"), std::string::npos);
  // One the user may not read, or whose folder they may not write.
  const std::string locked = folder.Path("locked.markers");
  WriteBytes(locked, "ktv58-markers 1\n");
  // The file loses all its permissions and the folder its write permission. Root passes over both,
  // hence the run as an unprivileged user.
  ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
  ASSERT_EQ(::chmod(folder.Path("").c_str(), 0555), 0);
  EXPECT_EQ(test::RunUnprivileged([&] {
              std::vector<Marker> found;
              std::string why;
              // Both calls share one message string, so the reason for the failed read has to be
              // looked at before the write replaces it.
              const bool read = ReadMarkers(locked, 10, found, why);
              const bool refused = why.find("permission denied") != std::string::npos;
              const bool written = WriteMarkers(locked + "2", {{1, "a"}}, why);
              return !read && refused && !written &&
                             why.find("permission denied") != std::string::npos
                         ? 0
                         : 1;
            }),
            0);
  ::chmod(folder.Path("").c_str(), 0755);
}

}  // namespace
}  // namespace ktv
