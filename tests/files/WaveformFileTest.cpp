/*
 * Checks the waveform file format from both ends. Bytes built by hand go through ReadWaveformFile,
 * and the output of WriteWaveformFile is read back or compared with a fixed run of bytes. The read
 * tests share one path: Read puts the bytes into a file, and ReadPath plants markers in store,
 * header and message, calls the reader and checks which markers survived. Failures are compared as
 * whole messages, so both the fixed text and the cause are pinned. Doubles that may be NaN or -0.0
 * are compared by their bits.
 */
#include "files/WaveformFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "TempFolder.h"
#include "files/FileMessages.h"

namespace ktv {
namespace {

using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;

// Header bytes with every field set by hand, so the reader is tested against the layout and
// not against our own writer.
struct CraftedFile {
  // The defaults describe a file that loads, so a case changes just the fields it is about. The
  // reader takes 0 here as well as 1.
  uint32_t firstWord = 1;
  int32_t clockDivider = 10;
  // Unsigned, so that a count such as 2^31 can be put in the header.
  uint32_t sampleCount = 4;
  int32_t triggerMode = 1;
  double threshold = 1.5;
  unsigned char reservedFill = 0;
  int64_t lengthChange = 0;  // bytes added to (or taken from) the exact length

  // Lays out four 32-bit words at 0, 4, 8 and 12, the threshold at 16, the fill from 24 to 255,
  // then 8 bytes for each sample. The default four samples give 256 + 32 = 288 bytes.
  std::string Bytes() const {
    std::string bytes(256, '\0');
    // Shifting puts the lowest byte first whatever the host's byte order: 5000, which is 0x1388,
    // becomes 88 13 00 00.
    const auto put32 = [&bytes](std::size_t at, uint32_t v) {
      for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<char>(v >> (8 * i));
      }
    };
    put32(0, firstWord);
    put32(4, static_cast<uint32_t>(clockDivider));
    put32(8, sampleCount);
    put32(12, static_cast<uint32_t>(triggerMode));
    const auto bits = std::bit_cast<uint64_t>(threshold);
    for (int i = 0; i < 8; ++i) {
      bytes[16 + i] = static_cast<char>(bits >> (8 * i));
    }
    std::memset(bytes.data() + 24, reservedFill, 232);
    // The cap keeps the 2^31 case from building 16 GiB. A count of 1000001 is below it and gets
    // all its samples, so that file can be refused only for its count.
    for (uint32_t i = 0; i < std::min<uint32_t>(sampleCount, 2'000'000); ++i) {
      // Quarter steps from -1.0 (-1.0, -0.75, -0.5 and so on) are exact in binary, so the tests
      // can compare them with ==.
      const auto sample = std::bit_cast<uint64_t>(0.25 * i - 1.0);
      for (int k = 0; k < 8; ++k) {
        bytes.push_back(static_cast<char>(sample >> (8 * k)));
      }
    }
    // The sum is signed so that a negative change shortens the file: -1 turns 288 bytes into 287
    // and cuts into the last sample.
    bytes.resize(static_cast<std::size_t>(static_cast<int64_t>(bytes.size()) + lengthChange),
                 '\x55');
    return bytes;
  }
};

// One row of the header test. A row with a failure needs a reason too, because Expected makes a
// string of it.
struct ReadCase {
  const char* name;
  CraftedFile file;
  const char* failure;           // nullptr: loads
  const char* reason = nullptr;  // what the second line gives after the file's name
};

constexpr const char* kBadCount = "its header's sample count is not 1 to 1000000";
constexpr const char* kBadDivider = "its header's clock divider is not -2, -1 or 1 to 50000";
constexpr const char* kBadTrigger = "its header's trigger mode is not 0 to 6";
constexpr const char* kTooShort = "it holds fewer samples than its header counts";

// The message as the window shows it: the fixed text, then why, naming the file.
std::string Expected(const char* text, const char* verb, const std::string& path,
                     const std::string& reason) {
  return std::string(text) + "\n" + verb + " '" + path + "': " + reason;
}

// GoogleTest builds a new fixture for each test, but within one test the store is kept from read
// to read.
class ReadWaveformFileTest : public ::testing::Test {
 protected:
  // Reads `bytes` into a store prefilled with a marker; checks that a failure leaves store,
  // header and nothing else changed, and that a success leaves the message alone.
  std::optional<WaveformHeader> Read(const std::string& bytes, std::string& message) {
    // The name is the same for each call, so a test can build the expected message without being
    // told the path.
    const std::string path = folder_.Path("crafted.zdw");
    WriteBytes(path, bytes);
    return ReadPath(path, message);
  }

  std::optional<WaveformHeader> ReadPath(const std::string& path, std::string& message) {
    // The markers are set anew on each call, because an earlier read that succeeded has
    // overwritten some of them.
    for (std::size_t i = 0; i < 8; ++i) {
      store_[i] = 777.0;
    }
    WaveformHeader header;
    // A divider within the valid range that no crafted file uses, so a reader that filled in the
    // header before it had finished checking would be noticed.
    header.clockDivider = 12345;
    message = "unchanged";
    if (ReadWaveformFile(path, header, store_, message)) {
      EXPECT_EQ(message, "unchanged");
      return header;
    }
    EXPECT_EQ(header.clockDivider, 12345) << "header changed by a failed read";
    for (std::size_t i = 0; i < 8; ++i) {
      EXPECT_EQ(store_[i], 777.0) << "store changed by a failed read at " << i;
    }
    return std::nullopt;
  }

  TempFolder folder_;
  SampleStore store_;
};

TEST_F(ReadWaveformFileTest, ChecksEveryHeaderFieldInOrder) {
  // Applies a change to a fresh default file, so nothing carries over from one row to the next.
  const auto with = [](auto change) {
    CraftedFile file;
    change(file);
    return file;
  };
  // Limits are tried on both sides: counts 1 and 1000000 load, 0 and 1000001 do not. The count
  // 2^31 would be negative as an int32_t and must still be refused as a bad count.
  const ReadCase cases[] = {
      {"valid", CraftedFile{}, nullptr},
      {"count 1", with([](auto& f) { f.sampleCount = 1; }), nullptr},
      {"count 0", with([](auto& f) { f.sampleCount = 0; }), kFileFormatError, kBadCount},
      {"count 1000000", with([](auto& f) { f.sampleCount = 1'000'000; }), nullptr},
      {"count 1000001", with([](auto& f) { f.sampleCount = 1'000'001; }), kFileFormatError,
       kBadCount},
      {"count 2^31", with([](auto& f) { f.sampleCount = 0x80000000u; }), kFileFormatError,
       kBadCount},
      {"divider 0", with([](auto& f) { f.clockDivider = 0; }), kFileFormatError, kBadDivider},
      {"divider -3", with([](auto& f) { f.clockDivider = -3; }), kFileFormatError, kBadDivider},
      {"divider 50001", with([](auto& f) { f.clockDivider = 50001; }), kFileFormatError,
       kBadDivider},
      {"divider -2", with([](auto& f) { f.clockDivider = -2; }), nullptr},
      {"divider -1", with([](auto& f) { f.clockDivider = -1; }), nullptr},
      {"divider 3", with([](auto& f) { f.clockDivider = 3; }), nullptr},
      {"divider 50000", with([](auto& f) { f.clockDivider = 50000; }), nullptr},
      {"trigger -1", with([](auto& f) { f.triggerMode = -1; }), kFileFormatError, kBadTrigger},
      {"trigger 7", with([](auto& f) { f.triggerMode = 7; }), kFileFormatError, kBadTrigger},
      {"trigger 6", with([](auto& f) { f.triggerMode = 6; }), nullptr},
      {"trigger 0", with([](auto& f) { f.triggerMode = 0; }), nullptr},
      {"first word 0", with([](auto& f) { f.firstWord = 0; }), nullptr},
      {"reserved not zero", with([](auto& f) { f.reservedFill = 0xA5; }), nullptr},
      {"NaN threshold", with([](auto& f) { f.threshold = std::nan(""); }), nullptr},
      {"one byte short", with([](auto& f) { f.lengthChange = -1; }), kFileFormatError, kTooShort},
      {"extra bytes", with([](auto& f) { f.lengthChange = 100; }), nullptr},
      // The divider is checked before the length, so a short file with a bad divider says so.
      {"bad divider and short", with([](auto& f) {
         f.clockDivider = 0;
         f.lengthChange = -1;
       }),
       kFileFormatError, kBadDivider},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string message;
    const auto header = Read(c.file.Bytes(), message);
    // This must stop the test on a mismatch: past it, a missing header means that the row has a
    // failure text and a reason, and a present one may be dereferenced.
    ASSERT_EQ(header.has_value(), c.failure == nullptr) << message;
    if (!header) {
      EXPECT_EQ(message, Expected(c.failure, "cannot read", folder_.Path("crafted.zdw"), c.reason));
      continue;
    }
    EXPECT_EQ(header->clockDivider, c.file.clockDivider);
    EXPECT_EQ(header->sampleCount, static_cast<int32_t>(c.file.sampleCount));
    EXPECT_EQ(header->triggerMode, c.file.triggerMode);
    // Compared as bits because a NaN threshold is not equal to itself.
    EXPECT_EQ(std::bit_cast<uint64_t>(header->triggerThreshold),
              std::bit_cast<uint64_t>(c.file.threshold));
    // A file with a count of 1 has only one sample to compare, hence the smaller of the two
    // numbers.
    for (uint32_t i = 0; i < std::min<uint32_t>(c.file.sampleCount, 8); ++i) {
      EXPECT_EQ(store_[i], 0.25 * i - 1.0) << "sample " << i;
    }
  }
}

// 255 bytes is one short of a header, and an empty file is the other extreme; both give the same
// text.
TEST_F(ReadWaveformFileTest, ShortFilesAreAFormatError) {
  const std::string expected =
      Expected(kFileFormatError, "cannot read", folder_.Path("crafted.zdw"),
               "it is shorter than the 256-byte header");
  std::string message;
  EXPECT_FALSE(Read(std::string(255, '\0'), message));
  EXPECT_EQ(message, expected);
  EXPECT_FALSE(Read(std::string(), message));
  EXPECT_EQ(message, expected);
}

TEST_F(ReadWaveformFileTest, PathsThatAreNoRegularFileCannotBeOpened) {
  const std::string fifo = folder_.Path("pipe.zdw");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Nobody ever writes the FIFO: a blocking open would hang here.
  const struct {
    // Path("") is the temporary folder itself with a slash at its end, which makes the folder
    // case.
    std::string path;
    const char* reason;
  } cases[] = {{folder_.Path("missing.zdw"), "no such file or directory"},
               {folder_.Path(""), "it is a folder"},
               {fifo, "it is not a regular file"},
               {"/dev/null", "it is not a regular file"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string message;
    EXPECT_FALSE(ReadPath(c.path, message));
    EXPECT_EQ(message, Expected(kFileOpenError, "cannot open", c.path, c.reason));
  }
}

// sysfs files claim 4096 bytes and deliver far fewer: the header read comes up short.
TEST_F(ReadWaveformFileTest, AShortHeaderReadIsAReadError) {
  const char* path = "/sys/kernel/mm/transparent_hugepage/enabled";
  struct stat info {};
  // The file must claim at least 256 bytes, or it would be refused as shorter than the header, and
  // must deliver fewer, so that the read itself falls short. Elsewhere the test is skipped.
  if (::stat(path, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 256 ||
      ReadBytes(path).size() >= 256) {
    GTEST_SKIP() << "no short sysfs file here";
  }
  std::string message;
  EXPECT_FALSE(ReadPath(path, message));
  EXPECT_EQ(message, Expected(kFileReadError, "cannot read", path, "it ended early"));
}

struct RoundTripCase {
  int32_t clockDivider;
  int32_t sampleCount;
  uint8_t triggerMode;
  double threshold;
};

TEST(WaveformRoundTrip, SettingsAndSamplesComeBackBitForBit) {
  TempFolder folder;
  // The rows cover each trigger mode from 0 to 6 once and the smallest and largest count. The
  // thresholds include -0.0, a NaN with a payload and a subnormal number, which a detour through
  // text or arithmetic could change.
  const RoundTripCase cases[] = {
      {1, 1, 0, 0.0},         {10, 5000, 1, 1.5},       {-1, 100, 5, -0.0},
      {-2, 64, 6, 1e300},     {3, 777, 4, -9.87654321}, {50000, 1'000'000, 2, std::nan("7")},
      {20000, 2, 3, -1e-310},
  };
  SampleStore samples;
  for (int i = 0; i < kMaxSamples; ++i) {
    samples[i] = std::sin(i * 0.001) * 10.0 + i * 1e-9;
  }
  // Set after the loop, which would overwrite them. -0.0 equals 0.0 and a NaN equals nothing, so
  // only the memcmp below can tell whether they came back.
  samples[1] = -0.0;
  samples[2] = std::numeric_limits<double>::quiet_NaN();
  samples[3] = -std::numeric_limits<double>::infinity();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sampleCount);
    AcquisitionSettings settings;
    settings.clockDivider = c.clockDivider;
    settings.sampleCount = c.sampleCount;
    settings.triggerMode = c.triggerMode;
    settings.triggerThreshold = c.threshold;
    // One path for all rows, so a short recording also replaces a long one: the last row must
    // leave 256 + 16 = 272 bytes where 8000256 were.
    const std::string path = folder.Path("round.zdw");
    std::string message = "unchanged";
    ASSERT_TRUE(WriteWaveformFile(path, settings, samples.data(), message));
    EXPECT_EQ(message, "unchanged");
    EXPECT_EQ(ReadBytes(path).size(), 256u + 8u * static_cast<unsigned>(c.sampleCount));

    // A new store for each row, so samples loaded for an earlier one cannot pass for these.
    SampleStore loaded;
    WaveformHeader header;
    ASSERT_TRUE(ReadWaveformFile(path, header, loaded, message)) << message;
    EXPECT_EQ(header.clockDivider, c.clockDivider);
    EXPECT_EQ(header.sampleCount, c.sampleCount);
    EXPECT_EQ(header.triggerMode, c.triggerMode);
    EXPECT_EQ(std::bit_cast<uint64_t>(header.triggerThreshold),
              std::bit_cast<uint64_t>(c.threshold));
    EXPECT_EQ(std::memcmp(loaded.data(), samples.data(), 8u * c.sampleCount), 0);
  }
}

// Pins the written bytes without the reader's help; a round trip would still pass if writer and
// reader changed the layout together.
TEST(WaveformHeaderBytes, MatchTheDocumentedExample) {
  TempFolder folder;
  AcquisitionSettings settings;
  settings.clockDivider = 10;
  settings.sampleCount = 5000;
  settings.triggerMode = 1;
  settings.triggerThreshold = 1.5;
  SampleStore samples;
  std::string message;
  const std::string path = folder.Path("example.zdw");
  ASSERT_TRUE(WriteWaveformFile(path, settings, samples.data(), message));
  const std::string bytes = ReadBytes(path);
  // 256 + 8 * 5000.
  ASSERT_EQ(bytes.size(), 40256u);
  // The divider 10 is 0A at offset 4, the count 5000 is 88 13 at 8, the mode is 01 at 12, and 1.5,
  // whose bits are 0x3FF8000000000000, ends in F8 3F at 16.
  const unsigned char expected[24] = {0x01, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00,
                                      0x88, 0x13, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
                                      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x3F};
  // The length is given because the bytes contain zeros, at which a plain C string would end.
  EXPECT_EQ(bytes.substr(0, 24), std::string(reinterpret_cast<const char*>(expected), 24));
  EXPECT_EQ(bytes.substr(24, 232), std::string(232, '\0'));
}

}  // namespace
}  // namespace ktv
