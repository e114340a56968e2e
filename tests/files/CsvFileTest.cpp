/*
 * Checks that samples are written as text lines identical to printf's "%.5f" with CR LF, in blocks
 * of 64, with progress reported per block. The expected text and the expected progress events are
 * each built by a helper, and a recording progress object keeps the real events in order for
 * comparison. The file tests also cover replacing an older file, a path that cannot be created and
 * a write that fails halfway, where the old contents must survive.
 */
#include "files/CsvFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "TempFolder.h"
#include "WriteFailure.h"
#include "files/FileMessages.h"

namespace ktv {
namespace {

using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;

// Keeps all calls in one list, so a test compares their order as well as their values. A field
// that a call does not use is 0, which lets whole events be compared.
class RecordingProgress : public CsvProgress {
 public:
  void SetRange(int first, int last) override { events.push_back({'R', first, last}); }
  void SetPosition(int position) override { events.push_back({'P', position, 0}); }
  void Finish(bool succeeded) override { events.push_back({'F', succeeded ? 1 : 0, 0}); }

  struct Event {
    char kind;
    int a;
    int b;
    bool operator==(const Event&) const = default;
  };
  std::vector<Event> events;
};

std::vector<double> Samples(uint32_t count) {
  std::vector<double> samples(count);
  for (uint32_t i = 0; i < count; ++i) {
    // Centres the values on zero so that both signs occur, and adds a small term below the fifth
    // decimal so that rounding matters. With 64 samples the first is -32 * 0.0012345 = -0.039504,
    // written as -0.03950.
    samples[i] = (static_cast<double>(i) - count / 2.0) * 0.0012345 + 1e-7 * (i % 13);
  }
  return samples;
}

std::string PrintfLines(const std::vector<double>& samples) {
  std::string text;
  // Large enough for any finite double: the longest has 309 digits before the point, and sign,
  // point, decimals, line end and terminator bring it to 319 bytes.
  char line[400];
  for (double v : samples) {
    text.append(line, static_cast<std::size_t>(std::snprintf(line, sizeof line, "%.5f\r\n", v)));
  }
  return text;
}

std::vector<RecordingProgress::Event> ExpectedProgress(int blocks, bool partial) {
  // A partial block counts as one more step: 10000 samples are 156 full blocks and 16 left over,
  // so the range is 0 to 157 and the positions run from 0 to 157 before the finish.
  std::vector<RecordingProgress::Event> events{{'R', 0, blocks + (partial ? 1 : 0)}, {'P', 0, 0}};
  for (int b = 1; b <= blocks; ++b) {
    events.push_back({'P', b, 0});
  }
  if (partial) {
    events.push_back({'P', blocks + 1, 0});
  }
  events.push_back({'F', 1, 0});
  return events;
}

TEST(WriteCsvFile, WritesPrintfLinesAndCountsBlocks) {
  TempFolder folder;
  struct Case {
    uint32_t count;
    int blocks;
    bool partial;
  };
  // Less than one block, exactly one block with no partial step after it, and many blocks with a
  // remainder.
  for (const Case& c : {Case{1, 0, true}, Case{64, 1, false}, Case{10000, 156, true}}) {
    SCOPED_TRACE(c.count);
    const auto samples = Samples(c.count);
    const std::string path = folder.Path("out.csv");
    // The old file is far longer than the new text, at most about 100,000 bytes here, so anything
    // left of it behind the new lines would show in the comparison.
    WriteBytes(path, std::string(2'000'000, 'x'));
    RecordingProgress progress;
    std::string message = "unchanged";
    ASSERT_TRUE(WriteCsvFile(path, samples.data(), c.count, progress, message));
    // On success the caller's message is left alone.
    EXPECT_EQ(message, "unchanged");
    EXPECT_EQ(ReadBytes(path), PrintfLines(samples));
    EXPECT_EQ(progress.events, ExpectedProgress(c.blocks, c.partial));
  }
}

TEST(WriteCsvFile, KeepsTheSignOfValuesThatRoundToZero) {
  TempFolder folder;
  // 0.000005 is a little above its decimal text, so it rounds up as printf does.
  const double samples[] = {1.5, -10.0, -0.000004, -0.0, 0.000005};
  // A negative value that rounds to zero keeps its minus sign, and so does -0.0 itself, as in
  // printf's text.
  RecordingProgress progress;
  std::string message;
  ASSERT_TRUE(WriteCsvFile(folder.Path("a.csv"), samples, 5, progress, message));
  EXPECT_EQ(ReadBytes(folder.Path("a.csv")),
            "1.50000\r\n-10.00000\r\n-0.00000\r\n-0.00000\r\n0.00001\r\n");
}

// The writes themselves: a full block at once, then the partial block line by line.
TEST(WriteCsvLines, WritesAFullBlockAtOnceAndTheRestLineByLine) {
  const auto samples = Samples(130);
  RecordingProgress progress;
  std::vector<std::string> writes;
  ASSERT_TRUE(WriteCsvLines(
      [&writes](const char* data, std::size_t size) {
        writes.emplace_back(data, size);
        return true;
      },
      samples.data(), 130, progress));
  // 130 samples are two full blocks and 2 left over: two writes of 64 lines and two of one line.
  ASSERT_EQ(writes.size(), 4u);
  const std::vector<double> first(samples.begin(), samples.begin() + 64);
  const std::vector<double> second(samples.begin() + 64, samples.begin() + 128);
  EXPECT_EQ(writes[0], PrintfLines(first));
  EXPECT_EQ(writes[1], PrintfLines(second));
  EXPECT_EQ(writes[2], PrintfLines({samples[128]}));
  EXPECT_EQ(writes[3], PrintfLines({samples[129]}));
  std::vector<RecordingProgress::Event> expected = ExpectedProgress(2, true);
  expected.pop_back();  // finishing is the caller's
  EXPECT_EQ(progress.events, expected);
}

TEST(WriteCsvFile, AFileThatCannotBeCreatedLeavesTheProgressUntouched) {
  TempFolder folder;
  const double sample = 1.0;
  RecordingProgress progress;
  std::string message;
  EXPECT_FALSE(WriteCsvFile(folder.Path("no/such/folder.csv"), &sample, 1, progress, message));
  EXPECT_EQ(message, std::string(kFileOpenError) + "\ncannot write '" +
                         folder.Path("no/such/folder.csv") + "': no such file or directory");
  // Not even the range is set, so a caller sees no progress start that would need finishing.
  EXPECT_TRUE(progress.events.empty());
}

TEST(WriteCsvFile, AFailedWriteKeepsThePreviousFile) {
  TempFolder folder;
  const std::string path = folder.Path("old.csv");
  WriteBytes(path, "previous\r\n");
  const auto samples = Samples(10000);
  // 10000 lines of at least 9 bytes need 90,000 bytes, so the limit of 5000 is hit during the
  // writing and not at the opening. The outcome comes back as a number, which the check below
  // explains.
  const int result = test::RunWithFileSizeLimit(5000, [&] {
    RecordingProgress progress;
    std::string message;
    const bool ok = WriteCsvFile(path, samples.data(), 10000, progress, message);
    // Once progress has begun it must also end, here with a finish that reports failure.
    const bool finishedAsFailure = !progress.events.empty() && progress.events.back().kind == 'F' &&
                                   progress.events.back().a == 0;
    const std::string expected =
        std::string(kFileWriteError) + "\ncannot write '" + path + "': file too large";
    return ok ? 1 : (message != expected ? 2 : (finishedAsFailure ? 0 : 3));
  });
  EXPECT_EQ(result, 0) << "1: reported success, 2: wrong text, 3: no failed finish";
  EXPECT_EQ(ReadBytes(path), "previous\r\n");
  // The old file is the only name left, so the failed attempt leaves no partial file beside it.
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"old.csv"});
}

}  // namespace
}  // namespace ktv
