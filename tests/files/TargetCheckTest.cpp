// Every writer checks its target before it writes: a file the user may not write is left
// alone, and a name the file system cannot hold fails as creating it would.
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>

#include <cerrno>
#include <functional>
#include <string>

#include "TempFolder.h"
#include "Unprivileged.h"
#include "files/CsvFile.h"
#include "files/FileMessages.h"
#include "files/SampleFileReader.h"
#include "files/SampleWriter.h"
#include "files/SigrokSession.h"
#include "files/WaveformFile.h"

namespace ktv {
namespace {

using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;

// Each writer as "write to path, give the text of its failure as the user sees it (empty on
// success)".
struct Writer {
  const char* name;
  std::function<std::string(const std::string&)> write;
};

// The samples a sigrok session is made of: a WAV file in a folder of its own that an
// ordinary user may read, made once.
const std::string& SigrokSource() {
  static const TempFolder folder;
  static const std::string path = [] {
    const std::string wav = folder.Path("in.wav");
    RecordingInfo info;
    info.clockDivider = 1;
    const double samples[3] = {1.0, -2.0, 0.5};
    const auto writer = MakeSampleWriter(SampleFileKind::kWav, info, {});
    EXPECT_TRUE(writer->Open(wav) && writer->Append(samples, 3) && writer->Finish());
    ::chmod(folder.Path("").c_str(), 0755);
    ::chmod(wav.c_str(), 0644);
    return wav;
  }();
  return path;
}

std::vector<Writer> AllWriters() {
  SigrokSource();
  static const double samples[3] = {1.0, -2.0, 0.5};
  const auto streaming = [](SampleFileKind kind, bool durable) {
    return [kind, durable](const std::string& path) -> std::string {
      SampleFileOptions options;
      options.durable = durable;
      const auto writer = MakeSampleWriter(kind, RecordingInfo{}, options);
      if (!writer->Open(path) || !writer->Append(samples, 3) || !writer->Finish())
        return FileErrorMessage(FileAccess::kWrite, path, writer->error());
      return {};
    };
  };
  return {
      {"waveform save",
       [](const std::string& path) -> std::string {
         AcquisitionSettings settings;
         settings.sampleCount = 3;
         std::string message;
         return WriteWaveformFile(path, settings, samples, message) ? "" : message;
       }},
      {"csv export",
       [](const std::string& path) -> std::string {
         CsvProgress progress;
         std::string message;
         return WriteCsvFile(path, samples, 3, progress, message) ? "" : message;
       }},
      {"wav record", streaming(SampleFileKind::kWav, true)},
      {"csv record", streaming(SampleFileKind::kCsv, true)},
      {"zdw record", streaming(SampleFileKind::kWaveform, true)},
      {"wav export", streaming(SampleFileKind::kWav, false)},
      {"sigrok export",
       [](const std::string& path) -> std::string {
         SampleFileReader reader;
         FileError error;
         std::string libraryMissing;
         if (!reader.Open(SigrokSource(), error) ||
             !WriteSigrokSession(path, reader, 50000, error, libraryMissing)) {
           return FileErrorMessage(FileAccess::kWrite, path, error) + libraryMissing;
         }
         return {};
       }},
  };
}

TEST(TargetCheck, AFileTheUserMayNotWriteIsRefusedAndLeftAlone) {
  TempFolder folder;
  // The folder is the user's to write in; only the file is read-only.
  ASSERT_EQ(::chmod(folder.Path("").c_str(), 0777), 0);
  for (const Writer& writer : AllWriters()) {
    SCOPED_TRACE(writer.name);
    const std::string path = folder.Path("locked");
    WriteBytes(path, "keep me");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    const std::string expected =
        std::string(kFileOpenError) + "\ncannot write '" + path + "': permission denied";
    const int result =
        test::RunUnprivileged([&] { return writer.write(path) == expected ? 0 : 1; });
    EXPECT_EQ(result, 0) << "not refused with the open error and its reason";
    EXPECT_EQ(ReadBytes(path), "keep me");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"locked"});
    ::unlink(path.c_str());
  }
}

TEST(TargetCheck, ImpossibleNamesFailBeforeAnythingIsWritten) {
  TempFolder folder;
  const struct {
    std::string path;
    int systemError;
  } cases[] = {
      {folder.Path(std::string(NAME_MAX + 1, 'n')), ENAMETOOLONG},
      {"", ENOENT},
      {folder.Path("missing/a.wav"), ENOENT},
      {folder.Path(""), EISDIR},
  };
  for (const Writer& writer : AllWriters()) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(writer.name) + " " + c.path.substr(0, 60));
      EXPECT_EQ(writer.write(c.path), std::string(kFileOpenError) + "\ncannot write '" + c.path +
                                          "': " + SystemReasonText(c.systemError));
      EXPECT_TRUE(folder.Names().empty()) << "a temporary file was left";
    }
  }
  // The system's reason is kept for the message that will say why.
  for (const auto& c : cases) {
    AtomicFile file;
    EXPECT_EQ(file.Open(c.path), AtomicFile::OpenResult::kCannotCreate);
    EXPECT_EQ(file.systemError(), c.systemError) << c.path.substr(0, 60);
  }
}

TEST(TargetCheck, AWritableFileIsStillReplaced) {
  TempFolder folder;
  for (const Writer& writer : AllWriters()) {
    SCOPED_TRACE(writer.name);
    const std::string path = folder.Path("open");
    WriteBytes(path, "old");
    EXPECT_EQ(writer.write(path), "");
    EXPECT_NE(ReadBytes(path), "old");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"open"});
  }
}

}  // namespace
}  // namespace ktv
