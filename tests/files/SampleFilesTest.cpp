// The streaming writers and reader: formats byte for byte, the RIF/RF64 switch, and what a
// failed write leaves.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "TempFolder.h"
#include "WriteFailure.h"
#include "files/CsvFile.h"
#include "files/SampleFileReader.h"
#include "files/SampleWriter.h"
#include "files/WavHeader.h"
#include "files/WaveformFile.h"
#include "tests/MessageLines.h"

namespace ktv {
namespace {

using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;

// Values stay within about 7.26 volts of zero. The sine makes nearly all of them inexact as a
// float, so narrowing to 32 bits changes them and the tests can tell a float file from a double
// one.
std::vector<double> Ramp(std::size_t count) {
  std::vector<double> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    samples[i] = std::sin(static_cast<double>(i) * 0.001) * 7.25 + 1e-9 * static_cast<double>(i);
  }
  return samples;
}

// Fields not given here keep their defaults, so a test that needs a serial, a start time or a rate
// sets it on the result.
RecordingInfo Info(int32_t divider, uint8_t mode = 0, double threshold = 0.0) {
  RecordingInfo info;
  info.clockDivider = divider;
  info.triggerMode = mode;
  info.triggerThreshold = threshold;
  return info;
}

// Stops at the first step that fails, so Finish is not called after a failed Open or Append. An
// empty vector still goes through Append with a count of 0, which the tests of sample-less files
// rely on.
bool WriteSamples(const std::string& path, SampleFileKind kind, const RecordingInfo& info,
                  const std::vector<double>& samples, SampleFileOptions options = {}) {
  const auto writer = MakeSampleWriter(kind, info, options);
  return writer->Open(path) && writer->Append(samples.data(), samples.size()) && writer->Finish();
}

// A recording's writer: durable, in place once valid.
std::unique_ptr<SampleWriter> DurableWriter(SampleFileKind kind) {
  SampleFileOptions options;
  options.durable = true;
  return MakeSampleWriter(kind, Info(1), options);
}

// Uses expectations rather than assertions because a function that returns a value cannot use
// ASSERT. The reader belongs to the caller, who can look at info() and isWav() afterwards.
std::vector<double> ReadSamples(const std::string& path, SampleFileReader& reader) {
  FileError error;
  EXPECT_TRUE(reader.Open(path, error)) << (error.message ? error.message : "");
  // The buffer has exactly the number of places the file's header claims, so the reads below must
  // not deliver more than count().
  std::vector<double> samples(static_cast<std::size_t>(reader.count()));
  std::size_t at = 0;
  // Reads in pieces of 777, a size that divides none of the sample counts in use, so the last
  // piece is a short one. Starting got at 1 lets the loop begin, and a read that delivers 0
  // samples marks the end.
  for (std::size_t got = 1; got != 0; at += got) {
    EXPECT_TRUE(reader.Read(samples.data() + at, 777, got, error));
  }
  // Catches a header that counts more samples than the file delivers.
  EXPECT_EQ(at, samples.size());
  return samples;
}

// Takes the one-shot save as the reference and requires the streaming writer to match it byte for
// byte, header included. The settings below and the Info(20, 4, -0.125) further down must
// therefore stay equal.
TEST(SampleWriter, AWaveformFileHasTheBytesOfTheWindowsSave) {
  TempFolder folder;
  const auto samples = Ramp(300'000);
  AcquisitionSettings settings;
  settings.clockDivider = 20;
  // The one-shot save gets a bare pointer, so the sample count reaches it through the settings.
  settings.sampleCount = static_cast<int32_t>(samples.size());
  settings.triggerMode = 4;
  settings.triggerThreshold = -0.125;
  std::string message;
  ASSERT_TRUE(WriteWaveformFile(folder.Path("save.zdw"), settings, samples.data(), message));
  // Both ways of writing must give the same bytes. The second pass writes to the path that already
  // holds the first pass's file.
  for (bool durable : {false, true}) {
    SampleFileOptions options;
    options.durable = durable;
    ASSERT_TRUE(WriteSamples(folder.Path("stream.zdw"), SampleFileKind::kWaveform,
                             Info(20, 4, -0.125), samples, options));
    EXPECT_EQ(ReadBytes(folder.Path("stream.zdw")), ReadBytes(folder.Path("save.zdw")));
  }
}

// First compares the default options with the window's export, then checks the first column
// against literal text for each way of finding the sample rate.
TEST(SampleWriter, CsvIsTheWindowsExportAndTheTimeColumnIsExact) {
  TempFolder folder;
  const auto samples = Ramp(5000);
  CsvProgress progress;
  std::string message;
  ASSERT_TRUE(WriteCsvFile(folder.Path("window.csv"), samples.data(), 5000, progress, message));
  ASSERT_TRUE(WriteSamples(folder.Path("plain.csv"), SampleFileKind::kCsv, Info(1), samples));
  EXPECT_EQ(ReadBytes(folder.Path("plain.csv")), ReadBytes(folder.Path("window.csv")));

  const double values[] = {1.5, -10.0, 0.25, 0.0};
  // A file's own rate: i / rate seconds to the nanosecond, a half up, as its cursor shows them.
  const struct {
    // A divider above 0 gives a step of divider / 50000 seconds: 1 gives 0.00002, 3 gives 0.00006
    // and 50000 gives whole seconds. With -1 there is no time, so the column holds sample numbers
    // and its heading becomes "sample".
    int32_t divider;
    // At 44100 the second sample is at 0.0000226757 s, which rounds to 0.000022676. At 3 the third
    // is at 0.666666667 and the fourth at exactly 1. Zeros at the end are dropped, so 400 gives
    // 0.0025.
    uint32_t rate;  // with divider 0
    bool header;
    std::string text;
  } cases[] = {
      {1, 0, true,
       "time_s,volts\r\n0,1.50000\r\n0.00002,-10.00000\r\n0.00004,0.25000\r\n"
       "0.00006,0.00000\r\n"},
      {50000, 0, false, "0,1.50000\r\n1,-10.00000\r\n2,0.25000\r\n3,0.00000\r\n"},
      {3, 0, false, "0,1.50000\r\n0.00006,-10.00000\r\n0.00012,0.25000\r\n0.00018,0.00000\r\n"},
      {-1, 0, true, "sample,volts\r\n0,1.50000\r\n1,-10.00000\r\n2,0.25000\r\n3,0.00000\r\n"},
      {0, 44100, true,
       "time_s,volts\r\n0,1.50000\r\n0.000022676,-10.00000\r\n0.000045351,0.25000\r\n"
       "0.000068027,0.00000\r\n"},
      {0, 3, false, "0,1.50000\r\n0.333333333,-10.00000\r\n0.666666667,0.25000\r\n1,0.00000\r\n"},
      {0, 400, false, "0,1.50000\r\n0.0025,-10.00000\r\n0.005,0.25000\r\n0.0075,0.00000\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.divider) + "/" + std::to_string(c.rate));
    SampleFileOptions options;
    options.csvTime = true;
    options.csvHeader = c.header;
    RecordingInfo info = Info(c.divider);
    info.rateHz = c.rate;
    // Each case replaces the file of the one before it at the same path.
    ASSERT_TRUE(WriteSamples(folder.Path("t.csv"), SampleFileKind::kCsv, info,
                             {std::begin(values), std::end(values)}, options));
    EXPECT_EQ(ReadBytes(folder.Path("t.csv")), c.text);
  }
}

// Samples, settings and serial must come back equal at both sample widths; only the 32-bit file
// may lose precision, and only in the samples.
TEST(SampleWriter, WavRoundTripsThroughOurReaderWithItsSettings) {
  TempFolder folder;
  const auto samples = Ramp(100'001);
  for (const uint16_t bits : std::initializer_list<uint16_t>{32, 64}) {
    SCOPED_TRACE(bits);
    SampleFileOptions options;
    options.wavBits = bits;
    // 0.1 has no exact binary form, so the equality below holds only if the threshold is kept as a
    // full double, also in the 32-bit file.
    RecordingInfo info = Info(5, 3, 0.1);
    info.serial = "1001";
    info.startUtcSeconds = 1'700'000'000;
    const std::string path = folder.Path("r.wav");
    ASSERT_TRUE(WriteSamples(path, SampleFileKind::kWav, info, samples, options));
    SampleFileReader reader;
    const auto back = ReadSamples(path, reader);
    EXPECT_TRUE(reader.isWav());
    EXPECT_EQ(reader.info().clockDivider, 5);
    EXPECT_EQ(reader.info().triggerMode, 3);
    EXPECT_EQ(reader.info().triggerThreshold, 0.1);
    EXPECT_EQ(reader.info().serial, "1001");
    for (std::size_t i = 0; i < samples.size(); ++i) {
      // A 32-bit file holds the nearest float, and widening that to double again is exact, so the
      // comparison needs no tolerance.
      const double expected = bits == 64 ? samples[i] : static_cast<float>(samples[i]);
      ASSERT_EQ(back[i], expected) << i;
    }
    // The date is looked for as text in the raw bytes: 1'700'000'000 seconds after the start of
    // 1970 is 22:13:20 UTC on 14 November 2023.
    const std::string bytes = ReadBytes(path);
    EXPECT_NE(bytes.find("2023-11-14T22:13:20Z"), std::string::npos) << "ICRD in UTC";
  }
}

// The header's fields exactly at the RIFF limit and one sample past it.
TEST(WavHeader, BecomesRf64JustPastTheThreshold) {
  // Encodes headers without writing any samples, so sizes past 4 GiB cost nothing to check.
  WavHeaderFields fields;
  fields.sampleRate = 50000;
  fields.bitsPerSample = 32;
  fields.infoList = MakeInfoList(Info(1), "ktv58");
  const uint64_t headerSize = WavHeaderSize(fields);
  const uint64_t atLimit = 1000;  // samples whose RIFF size is the threshold
  // The RIFF size leaves out the first 8 bytes, the tag and the size field itself. 1000 float
  // samples add 4000 bytes, so the threshold is headerSize + 3992.
  const uint64_t threshold = headerSize - 8 + atLimit * 4;
  const auto u32 = [](const std::vector<uint8_t>& b, std::size_t at) {
    uint32_t v;
    std::memcpy(&v, &b[at], 4);
    return v;
  };
  const auto u64 = [](const std::vector<uint8_t>& b, std::size_t at) {
    uint64_t v;
    std::memcpy(&v, &b[at], 8);
    return v;
  };
  const std::vector<uint8_t> riff = EncodeWavHeader(fields, atLimit, threshold);
  ASSERT_EQ(riff.size(), headerSize);
  EXPECT_EQ(std::string(riff.begin(), riff.begin() + 4), "RIFF");
  EXPECT_EQ(u32(riff, 4), threshold);
  // The JUNK chunk reserves the room that ds64 takes in the larger form. That keeps the header the
  // same length, and a file that outgrows RIFF needs no samples moved.
  EXPECT_EQ(std::string(riff.begin() + 12, riff.begin() + 16), "JUNK");
  EXPECT_EQ(u32(riff, headerSize - 4), atLimit * 4) << "data size";
  EXPECT_EQ(u32(riff, 82), atLimit) << "fact sample count";

  // One sample more makes the RIFF size threshold + 4, the smallest step past the limit.
  const std::vector<uint8_t> rf64 = EncodeWavHeader(fields, atLimit + 1, threshold);
  ASSERT_EQ(rf64.size(), headerSize) << "rewritten in place";
  EXPECT_EQ(std::string(rf64.begin(), rf64.begin() + 4), "RF64");
  // In RF64 the 32-bit size fields are set to all ones, and the real 64-bit values stand in the
  // ds64 chunk.
  EXPECT_EQ(u32(rf64, 4), 0xFFFFFFFFu);
  EXPECT_EQ(std::string(rf64.begin() + 12, rf64.begin() + 16), "ds64");
  EXPECT_EQ(u64(rf64, 20), threshold + 4) << "ds64 RIFF size";
  EXPECT_EQ(u64(rf64, 28), (atLimit + 1) * 4) << "ds64 data size";
  EXPECT_EQ(u64(rf64, 36), atLimit + 1) << "ds64 sample count";
  EXPECT_EQ(u32(rf64, headerSize - 4), 0xFFFFFFFFu);
  EXPECT_EQ(u32(rf64, 82), 0xFFFFFFFFu);
  // Everything else is the same: the format, and the settings after the fact chunk.
  EXPECT_TRUE(std::equal(riff.begin() + 48, riff.begin() + 82, rf64.begin() + 48));
  // What may differ is bytes 0 to 47 (tag, size and the JUNK or ds64 chunk), the fact count at 82
  // to 85 and the data size in the last four bytes.
  EXPECT_TRUE(std::equal(riff.begin() + 86, riff.end() - 4, rf64.begin() + 86));
  // 2^30 samples of 4 bytes are 4294967296 bytes, one more than a 32-bit size field can hold even
  // before the header is added.
  const std::vector<uint8_t> past4GiB = EncodeWavHeader(fields, uint64_t{1} << 30);
  EXPECT_EQ(std::string(past4GiB.begin(), past4GiB.begin() + 4), "RF64")
      << "2^30 float samples pass the 4 GiB of the default threshold";
}

TEST(SampleFileReader, ReadsRf64FilesOfOurWriter) {
  TempFolder folder;
  const auto samples = Ramp(20'000);
  SampleFileOptions options;
  // A low threshold gives a small RF64 file: 20'000 float samples take 80'000 bytes, far past
  // 4096.
  options.rf64Threshold = 4096;
  const std::string path = folder.Path("big.wav");
  ASSERT_TRUE(WriteSamples(path, SampleFileKind::kWav, Info(50), samples, options));
  ASSERT_EQ(ReadBytes(path).substr(0, 4), "RF64");
  SampleFileReader reader;
  const auto back = ReadSamples(path, reader);
  ASSERT_EQ(back.size(), samples.size());
  EXPECT_EQ(back.back(), static_cast<float>(samples.back()));
  EXPECT_EQ(reader.info().clockDivider, 50);
}

// Opens each broken file with both the streaming reader and the window's own function and compares
// the texts, so a change of wording in one of them shows up here.
TEST(SampleFileReader, WaveformFilesGetTheChecksAndTextsOfTheWindowsOpen) {
  TempFolder folder;
  AcquisitionSettings settings;
  settings.sampleCount = 4;
  const double four[4] = {1, 2, 3, 4};
  std::string message;
  ASSERT_TRUE(WriteWaveformFile(folder.Path("good.zdw"), settings, four, message));
  const std::string good = ReadBytes(folder.Path("good.zdw"));
  std::string badDivider = good;
  // Only a header byte changes and the length stays right, so the refusal has to come from the
  // header's contents.
  badDivider[4] = 0;
  const std::pair<std::string, std::string> files[] = {
      {"short", good.substr(0, 255)},
      {"cut", good.substr(0, good.size() - 1)},
      {"divider", badDivider},
      {"riff-no-format", std::string("RIFF\x10\0\0\0WAVEdata\0\0\0\0", 20)},
      {"text", std::string(300, 'x')},
  };
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    const std::string path = folder.Path(name);
    WriteBytes(path, bytes);
    SampleFileReader reader;
    FileError error;
    EXPECT_FALSE(reader.Open(path, error));
    WaveformHeader header;
    SampleStore store;
    std::string windowText;
    ASSERT_FALSE(ReadWaveformFile(path, header, store, windowText));
    const std::string text = FileErrorMessage(FileAccess::kRead, path, error);
    if (name == "riff-no-format" || name == "text") {
      // A WAV file fails for a reason of its own, and a file that plainly is no waveform file
      // is said to be what it is, both with the window's text.
      EXPECT_EQ(test::FirstLine(text), test::FirstLine(windowText));
      EXPECT_EQ(test::CauseLine(text),
                "cannot read '" + path + "': " +
                    (name == "text" ? "a text file: the window opens .zdw, .wav and .sr recordings"
                                    : "its data chunk comes before its fmt chunk"));
    } else {
      EXPECT_EQ(text, windowText);
    }
  }
  SampleFileReader missing;
  FileError error;
  EXPECT_FALSE(missing.Open(folder.Path("none"), error));
  EXPECT_STREQ(error.message, kFileOpenError);
  EXPECT_EQ(error.systemError, ENOENT);
}

// Broken WAV files are refused with the format error and what is wrong; a chunk that claims
// more bytes than the file has is refused before anything of that size is held.
TEST(SampleFileReader, MalformedWavFilesSayWhatIsWrong) {
  // The length of 4 is given because the bytes may include zeros, at which a plain C string would
  // end.
  const auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  // Builds a 16-byte format chunk: tag at 0 (1 is integer PCM, 3 is float), channels at 2, rate at
  // 4, bits at 14. The byte rate and block size between them stay 0.
  const auto fmt = [&u32](uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
    std::string body(16, '\0');
    std::memcpy(body.data(), &tag, 2);
    std::memcpy(body.data() + 2, &channels, 2);
    std::memcpy(body.data() + 4, &rate, 4);
    std::memcpy(body.data() + 14, &bits, 2);
    return "fmt " + u32(16) + body;
  };
  // The RIFF size is 0 in every case, yet each expected cause names another defect, so the reader
  // must not refuse the file for that size.
  const std::string head = "RIFF" + u32(0) + "WAVE";
  const std::string floats = fmt(3, 1, 50000, 32);
  const struct {
    std::string bytes;
    const char* cause;
  } cases[] = {
      {head + "fmt " + u32(0xFFFFFFF0u) + std::string(16, '\0'), "a chunk ends before its size"},
      {head + "ds64" + u32(0xFFFFFFF0u) + std::string(28, '\0'), "a chunk ends before its size"},
      {head + fmt(1, 1, 50000, 16) + "data" + u32(0),
       "an integer PCM WAV without a stored full scale: its volts are unknown"},
      {head + fmt(3, 2, 50000, 32) + "data" + u32(0),
       "a two-channel WAV: the window opens one-channel recordings"},
      {head + fmt(3, 1, 0, 32) + "data" + u32(0), "its sample rate is 0"},
      {head + floats, "it has no data chunk"},
  };
  TempFolder folder;
  const std::string path = folder.Path("bad.wav");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cause);
    WriteBytes(path, c.bytes);
    SampleFileReader reader;
    FileError error;
    ASSERT_FALSE(reader.Open(path, error));
    EXPECT_EQ(FileErrorMessage(FileAccess::kRead, path, error),
              std::string(kFileFormatError) + "\ncannot read '" + path + "': " + c.cause);
  }
}

// A full disk mid-recording: the file keeps the whole samples that reached it, its header
// counts them, and it opens.
TEST(SampleWriter, AFailedWriteLeavesAValidFileOfTheWholeSamples) {
  TempFolder folder;
  const auto samples = Ramp(200'000);
  for (SampleFileKind kind :
       {SampleFileKind::kWav, SampleFileKind::kWaveform, SampleFileKind::kCsv}) {
    SCOPED_TRACE(static_cast<int>(kind));
    const std::string path = folder.Path(kind == SampleFileKind::kCsv ? "full.csv" : "full");
    // An odd limit cannot fall at the end of a whole 4 or 8 byte sample after a header of even
    // size, so the failing write may leave part of a sample to be cut off.
    const rlim_t limit = 300'001;
    // The lambda reports through its return value, which the assertion below explains; 0 means the
    // write failed as expected.
    const int result = test::RunWithFileSizeLimit(limit, [&] {
      const auto writer = DurableWriter(kind);
      if (!writer->Open(path))
        return 1;
      // For WAV, seven batches hold 280'000 bytes of samples and the eighth would make 320'000, so
      // the limit is hit partway through the recording. The failure may surface in Append or in
      // Checkpoint.
      for (std::size_t at = 0; at < samples.size(); at += 10'000) {
        if (!writer->Append(samples.data() + at, 10'000) || !writer->Checkpoint()) {
          // Finish must also report failure once a write has failed, and the error must still
          // carry the write text.
          return !writer->Finish() && writer->error().message == std::string(kFileWriteError) ? 0
                                                                                              : 2;
        }
      }
      return 3;
    });
    ASSERT_EQ(result, 0) << "1: no open, 2: wrong text, 3: no failure";
    const std::string bytes = ReadBytes(path);
    EXPECT_LE(bytes.size(), limit);
    if (kind == SampleFileKind::kCsv) {
      ASSERT_FALSE(bytes.empty());
      EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n") << "no part of a line";
      CsvProgress progress;
      std::string message;
      // A CSV file stores no count, so its lines are counted and the window's export of that many
      // samples serves as the expected content.
      const std::size_t lines =
          static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
      ASSERT_TRUE(WriteCsvFile(folder.Path("same.csv"), samples.data(),
                               static_cast<uint32_t>(lines), progress, message));
      EXPECT_EQ(bytes, ReadBytes(folder.Path("same.csv")));
      continue;
    }
    SampleFileReader reader;
    const auto back = ReadSamples(path, reader);
    const std::size_t sampleBytes = kind == SampleFileKind::kWav ? 4 : 8;
    // Allows 1000 bytes for the header and 1000 samples of loss. For WAV that is 299'001 / 4 =
    // 74'750, less 1000, so more than 73'750 samples must survive.
    EXPECT_GT(back.size(), (limit - 1000) / sampleBytes - 1000);
    // The header and the whole samples it counts, no part of one after them. (A WAV file
    // with no sample is its header; a waveform file with none is not written.)
    const std::string empty = folder.Path("empty");
    // Uses the same Info(1) as the recording, because the settings stored in a WAV header affect
    // its length.
    ASSERT_TRUE(WriteSamples(empty, kind, Info(1), {}));
    const std::size_t headerSize =
        kind == SampleFileKind::kWav ? ReadBytes(empty).size() : kWaveformHeaderSize;
    EXPECT_EQ(bytes.size(), headerSize + back.size() * sampleBytes);
    ::unlink(empty.c_str());
    for (std::size_t i = 0; i < back.size(); ++i) {
      const double expected =
          kind == SampleFileKind::kWav ? static_cast<float>(samples[i]) : samples[i];
      ASSERT_EQ(back[i], expected) << i;
    }
  }
}

// A recording's waveform file appears only once it holds a sample, with no hidden file
// before; a stream format at once.
TEST(SampleWriter, ADurableFileIsInPlaceOnceValid) {
  TempFolder folder;
  const double sample = 0.5;
  for (SampleFileKind kind :
       {SampleFileKind::kWav, SampleFileKind::kCsv, SampleFileKind::kWaveform}) {
    SCOPED_TRACE(static_cast<int>(kind));
    const std::string path = folder.Path("rec");
    const auto writer = DurableWriter(kind);
    ASSERT_TRUE(writer->Open(path));
    EXPECT_EQ(folder.Names(), kind == SampleFileKind::kWaveform ? std::vector<std::string>{}
                                                                : std::vector<std::string>{"rec"});
    // A WAV file already has its header after Open, while a CSV file exists but is empty. For the
    // waveform file there is nothing to read yet.
    EXPECT_EQ(ReadBytes(path).empty(),
              kind == SampleFileKind::kWaveform || kind == SampleFileKind::kCsv);
    ASSERT_TRUE(writer->Append(&sample, 1));
    ASSERT_TRUE(writer->Checkpoint());
    // The file is read while its writer is still open: after a checkpoint the header must already
    // count the sample.
    SampleFileReader reader;
    if (kind != SampleFileKind::kCsv) {
      EXPECT_EQ(ReadSamples(path, reader), std::vector<double>{0.5});
    }
    ASSERT_TRUE(writer->Finish());
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"rec"});
    ::unlink(path.c_str());
  }
  // No sample: a waveform file is not written at all.
  const auto empty = DurableWriter(SampleFileKind::kWaveform);
  ASSERT_TRUE(empty->Open(folder.Path("none.zdw")));
  ASSERT_TRUE(empty->Finish());
  EXPECT_TRUE(folder.Names().empty());
}

// Whether another open file description could take a shared lock on `path` now.
bool SharedLockFree(const std::string& path) {
  // An flock lock belongs to the open file description, so this second open conflicts with the
  // writer's lock even within one process.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // Reported as a failure of its own, since a plain false would look like a held lock to the
    // caller that expects one.
    ADD_FAILURE() << path << " cannot be opened";
    return false;
  }
  // LOCK_NB makes the call return at once instead of waiting for the writer. A lock that is
  // granted goes away with the close below.
  const bool free = ::flock(fd, LOCK_SH | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

// A recording holds its file locked from the moment it is in place until Finish, so a
// reader can tell a file still being written; an export's finished file is never locked.
TEST(SampleWriter, ARecordingsFileIsLockedUntilFinished) {
  TempFolder folder;
  const double samples[3] = {0.5, -0.25, 1.0};
  for (SampleFileKind kind : {SampleFileKind::kWav, SampleFileKind::kWaveform}) {
    SCOPED_TRACE(static_cast<int>(kind));
    const std::string path = folder.Path("rec");
    const auto writer = DurableWriter(kind);
    ASSERT_TRUE(writer->Open(path));
    ASSERT_TRUE(writer->Append(samples, 3));
    // A waveform file is not in place before it holds a sample, so the lock is probed only after
    // the append and checkpoint.
    ASSERT_TRUE(writer->Checkpoint());
    EXPECT_FALSE(SharedLockFree(path));
    ASSERT_TRUE(writer->Finish());
    // The writer still exists here, so it is Finish that must release the lock, not the
    // destructor.
    EXPECT_TRUE(SharedLockFree(path));
    ::unlink(path.c_str());
  }
  const auto exported = MakeSampleWriter(SampleFileKind::kWav, Info(1), {});
  const std::string path = folder.Path("export.wav");
  ASSERT_TRUE(exported->Open(path) && exported->Append(samples, 3) && exported->Finish());
  EXPECT_TRUE(SharedLockFree(path));
}

}  // namespace
}  // namespace ktv
