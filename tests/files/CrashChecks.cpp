/*
 * Runs the sample writers over scripted file operations and judges the folder states that a crash
 * could leave. RunRecording drives a writer piece by piece and marks each successful checkpoint in
 * the operation log; the fault functions then hold a state against its last mark, its durable byte
 * count and the expected content, and return an empty string if the state is allowed.
 * ReplacingWriters gives the writers that replace a whole file one common call, whose result
 * ReplaceStateFault can judge. Header sizes and the source data of the exports are made once and
 * kept in function statics.
 */
#include "CrashChecks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "TempFolder.h"
#include "files/CsvFile.h"
#include "files/SampleFileReader.h"
#include "files/SigrokSession.h"
#include "files/WaveformFile.h"
#include "numtext/FixedFormat.h"

namespace ktv::test {

namespace {

// Shared by RunRecording and HeaderBytes, so that the header measured there is built from the same
// info as the one in the recordings.
RecordingInfo Info() {
  RecordingInfo info;
  info.clockDivider = 1;
  info.serial = "1001";
  return info;
}

// The text has no heading line, so line i is sample i and the number of lines is the number of
// samples.
std::string CsvText(const std::vector<double>& samples, std::size_t count) {
  std::string text;
  char line[kFixed5MaxLength + 2];
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t n = AppendFixed5(line, samples[i]);
    text.append(line, n).append("\r\n");
  }
  return text;
}

// Whether a writer holds its lock on the file at `path`.
bool HeldLocked(const std::string& path) {
  // A flock lock belongs to one opening of the file, so the path must be opened anew: this probe
  // then conflicts with the writer's lock even within the same process.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  // LOCK_NB makes the call return instead of waiting for the writer. Only EWOULDBLOCK means that
  // another holds the lock; other errors count as not locked.
  const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

std::string Within(const std::string& what, const CrashState& state) {
  return what + " (" + state.what + ")";
}

// An empty file under a name that held none, left by its check before the folder was synced.
bool NameCheckLeft(const CrashState& state, const std::string& bytes,
                   const std::optional<std::string>& before) {
  return !before && bytes.empty() && state.nameCheckUnsure;
}

// The names besides the target must be hidden new files, and only where one may be left.
std::string OtherNamesFault(const CrashState& state, const std::string& target) {
  for (const auto& [name, bytes] : state.files) {
    if (name != target && !(state.hiddenNameAllowed && name.starts_with(".ktv58-"))) {
      return Within("'" + name + "' is left beside the target", state);
    }
  }
  return {};
}

// A CSV has no sample count to trust, so its lines are compared one by one with the expected text.
// Lines within the durable bytes must be right after either kind of crash. Past them a power cut
// may leave wrong lines or a cut one, while a kill may leave only the hole of zeros in the last
// line. Whatever the crash, the unbroken run of right lines must reach the last mark.
std::string CsvStateFault(const CrashState& state, const std::string& name,
                          const std::vector<double>& samples, bool killed) {
  const std::string& text = state.files.at(name);
  const std::string expected = CsvText(samples, samples.size());
  const uint64_t durable = state.durableBytes.at(name);
  // Counts the whole lines within the durable bytes: if lines were 10 bytes long, 25 durable bytes
  // would cover 2, and the 5 bytes of the third would not count. The minimum keeps the iterator
  // inside the expected text.
  const auto durableLines = static_cast<std::size_t>(std::count(
      expected.begin(),
      expected.begin() + static_cast<long>(std::min<uint64_t>(durable, expected.size())), '\n'));
  std::size_t right = 0;  // leading lines as recorded
  std::size_t line = 0;
  std::size_t at = 0;
  std::size_t expectedAt = 0;
  // Visits only lines that end in a newline; afterwards `at` is the start of whatever follows the
  // last one.
  for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1, ++line) {
    const std::string got = text.substr(at, end + 1 - at);
    const std::size_t expectedEnd = expected.find('\n', expectedAt);
    // Past the end of the expected text `want` is empty, which no line read here can equal, as
    // each has at least its newline.
    const std::string want = expectedEnd == std::string::npos
                                 ? std::string()
                                 : expected.substr(expectedAt, expectedEnd + 1 - expectedAt);
    expectedAt = expectedEnd == std::string::npos ? expected.size() : expectedEnd + 1;
    if (got == want) {
      right += right == line ? 1 : 0;
      continue;
    }
    if (line < durableLines) {
      return Within("line " + std::to_string(line) + " of the durable ones is '" + got + "'",
                    state);
    }
    // A killed writer may leave a hole of zeros in its last line, never another number.
    if (killed &&
        (got.find('\0') == std::string::npos || text.find('\n', end + 1) != std::string::npos)) {
      return Within("a kill left line " + std::to_string(line) + " as '" + got + "'", state);
    }
  }
  if (killed && at != text.size()) {
    return Within("a kill left a last line cut short: '" + text.substr(at) + "'", state);
  }
  // A negative mark means that nothing was marked yet, so it must be ruled out before the cast to
  // an unsigned type.
  if (state.lastMark >= 0 && right < static_cast<std::size_t>(state.lastMark)) {
    return Within(std::to_string(right) + " lines, fewer than the " +
                      std::to_string(state.lastMark) + " of the last checkpoint",
                  state);
  }
  return {};
}

}  // namespace

const std::vector<RecordingFormat>& RecordingFormats() {
  // The file names are relative to the folder, as they are also the keys looked up in
  // CrashState::files.
  static const std::vector<RecordingFormat> formats = {
      {"wav", SampleFileKind::kWav, "rec.wav"},
      {"zdw", SampleFileKind::kWaveform, "rec.zdw"},
      {"csv", SampleFileKind::kCsv, "rec.csv"},
  };
  return formats;
}

std::vector<double> TestSignal(std::size_t count) {
  std::vector<double> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    // The largest size is 0.9 + 6 * 1e-6 = 0.900006. No randomness, so a later call with the same
    // count gives the same samples.
    samples[i] = 0.9 * std::sin(static_cast<double>(i) * 0.37) + 1e-6 * static_cast<double>(i % 7);
  }
  return samples;
}

std::size_t HeaderBytes(const RecordingFormat& format) {
  if (format.kind == SampleFileKind::kWaveform) {
    return kWaveformHeaderSize;
  }
  // An empty file is its header.
  static std::map<SampleFileKind, std::size_t> sizes;
  // Measured once for each kind, by finishing a recording without samples; 0 is stored if that
  // fails.
  if (sizes.count(format.kind) == 0) {
    TempFolder folder;
    const auto writer = MakeSampleWriter(format.kind, Info(), {});
    const std::string path = folder.Path(format.file);
    sizes[format.kind] = writer->Open(path) && writer->Finish() ? ReadBytes(path).size() : 0;
  }
  return sizes[format.kind];
}

// The pieces must not add up to more than the samples, as Append gets a bare pointer into them.
// The first failure ends the appending, but a writer that opened is still finished, so the log
// also holds its clean-up.
RecordingRun RunRecording(const RecordingFormat& format, ScriptedFileOperations& operations,
                          const std::string& folder, const std::vector<double>& samples,
                          const std::vector<std::size_t>& pieces, bool throughDescriptor) {
  RecordingRun run;
  // Must come before the file is opened, which may create or truncate it.
  run.initial = FolderFiles(folder);
  SampleFileOptions options;
  options.durable = true;
  options.operations = &operations;
  const auto writer = MakeSampleWriter(format.kind, Info(), options);
  const std::string path = folder + "/" + format.file;
  const int fd =
      throughDescriptor ? ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : -1;
  run.opened = throughDescriptor ? fd >= 0 && writer->OpenDescriptor(fd) : writer->Open(path);
  bool ok = run.opened;
  // With a mark of 0, a state after the opening may no longer lack the file or hold the older one.
  // The waveform file gets its first mark later, from a checkpoint or from Finish.
  if (ok && format.kind != SampleFileKind::kWaveform) {
    operations.Mark(0);
  }
  std::size_t at = 0;
  for (std::size_t i = 0; ok && i < pieces.size(); ++i) {
    ok = writer->Append(samples.data() + at, pieces[i]);
    at += pieces[i];
    // The last piece is finished, not checkpointed.
    if (ok && i + 1 < pieces.size()) {
      ok = writer->Checkpoint();
      if (ok) {
        operations.Mark(writer->count());
      }
    }
  }
  if (run.opened) {
    // Finish stands first so that it runs even when `ok` is already false.
    ok = writer->Finish() && ok;
    // Asked while the writer still exists, since its destruction could drop the lock and hide the
    // answer.
    run.lockedAfterFinish = HeldLocked(path);
    if (ok) {
      operations.Mark(writer->count());
    }
  }
  if (fd >= 0) {
    ::close(fd);
  }
  run.finished = ok;
  run.error = writer->error();
  run.log = operations.Log();
  return run;
}

SoxReading ReadWithSox(const std::string& path) {
  SoxReading reading;
  const std::string command = "sox -V1 '" + path + "' -t f32 - 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  // Only a shell that cannot be started ends here. If sox itself is not installed, the shell exits
  // with an error and the status below reports it.
  if (pipe == nullptr) {
    reading.error = "sox did not start";
    return reading;
  }
  float value;
  // Reads raw floats until the pipe ends; fewer than 4 bytes at the end are dropped.
  while (std::fread(&value, sizeof value, 1, pipe) == 1) {
    reading.samples.push_back(value);
  }
  const int status = ::pclose(pipe);
  reading.ran = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!reading.ran) {
    reading.error = "sox refused it";
  }
  return reading;
}

// The states that hold no recording yet (no file, the older file, an empty name check) are settled
// first, because the reader would refuse them. CSV is judged from memory; the other kinds are
// written to `scratch` and opened. Their sample count must lie between the last mark and what the
// durable bytes can hold, and each counted sample must be right.
std::string RecordingStateFault(const RecordingFormat& format, const CrashState& state,
                                const std::vector<double>& samples,
                                const std::optional<std::string>& before,
                                const std::string& scratch, bool killed,
                                std::set<std::string>& soxRead) {
  if (std::string other = OtherNamesFault(state, format.file); !other.empty()) {
    return other;
  }
  const auto found = state.files.find(format.file);
  if (found == state.files.end()) {
    return state.lastMark >= 0 ? Within("the recording is gone after a checkpoint", state)
                               : std::string();
  }
  if (before && found->second == *before) {
    return state.lastMark >= 0 ? Within("the older file is back after a checkpoint", state)
                               : std::string();
  }
  if (NameCheckLeft(state, found->second, before)) {
    return {};
  }
  if (format.kind == SampleFileKind::kCsv) {
    return CsvStateFault(state, format.file, samples, killed);
  }
  Materialize(state, scratch);
  const std::string path = scratch + "/" + format.file;
  SampleFileReader reader;
  FileError error;
  if (!reader.Open(path, error)) {
    return Within("it does not open: " + FileErrorMessage(FileAccess::kRead, path, error), state);
  }
  const std::size_t header = HeaderBytes(format);
  const std::size_t sampleBytes = format.kind == SampleFileKind::kWav ? 4 : 8;
  const uint64_t durableBytes = state.durableBytes.at(format.file);
  // Only whole samples count: 10 durable bytes past a WAV header are 10 / 4 = 2 samples. The
  // comparison comes first because the unsigned subtraction would wrap when not even the header is
  // durable.
  const auto durable =
      static_cast<int64_t>(durableBytes > header ? (durableBytes - header) / sampleBytes : 0);
  // A larger count would mean that the header reached the disk ahead of the samples it promises.
  if (reader.count() > durable) {
    return Within("its header counts " + std::to_string(reader.count()) +
                      " samples, more than the " + std::to_string(durable) + " a sync made durable",
                  state);
  }
  if (reader.count() < state.lastMark) {
    return Within("it holds " + std::to_string(reader.count()) + " samples, fewer than the " +
                      std::to_string(state.lastMark) + " of the last checkpoint",
                  state);
  }
  std::vector<double> back(static_cast<std::size_t>(reader.count()));
  std::size_t got = 0;
  if (!back.empty() && (!reader.Read(back.data(), back.size(), got, error) || got != back.size())) {
    return Within("its samples cannot be read", state);
  }
  const auto expected = [&](std::size_t i) {
    // WAV keeps 32-bit floats, so the expected value is rounded the same way; only then can the
    // loop below compare exactly.
    return format.kind == SampleFileKind::kWav ? static_cast<float>(samples[i]) : samples[i];
  };
  for (std::size_t i = 0; i < back.size(); ++i) {
    if (back[i] != expected(i)) {
      return Within("sample " + std::to_string(i) + " is wrong", state);
    }
  }
  // The key stops at the last counted sample, so states that differ only in the bytes after it
  // share one run of sox, which is slow to start for each state.
  const std::string counted = found->second.substr(0, header + back.size() * sampleBytes);
  if (format.kind == SampleFileKind::kWav && soxRead.insert(counted).second) {
    const SoxReading sox = ReadWithSox(path);
    if (!sox.ran || sox.samples.size() != back.size()) {
      return Within("sox reads " + std::to_string(sox.samples.size()) + " samples of " +
                        std::to_string(back.size()) + " " + sox.error,
                    state);
    }
    for (std::size_t i = 0; i < back.size(); ++i) {
      // sox turns samples into integers inside, so a float may come back slightly changed; our own
      // reader was held to exact values above.
      if (std::abs(sox.samples[i] - static_cast<float>(back[i])) > 1e-6f) {
        return Within("sox reads sample " + std::to_string(i) + " as another value", state);
      }
    }
  }
  return {};
}

// There are no marks or durable counts here: a missing target is allowed only if it was missing
// before, and a present one must match either content byte for byte.
std::string ReplaceStateFault(const CrashState& state, const std::string& target,
                              const std::optional<std::string>& before, const std::string& after) {
  if (std::string other = OtherNamesFault(state, target); !other.empty()) {
    return other;
  }
  const auto found = state.files.find(target);
  if (found == state.files.end()) {
    return before ? Within("the old file is gone", state) : std::string();
  }
  if ((before && found->second == *before) || found->second == after) {
    return {};
  }
  if (NameCheckLeft(state, found->second, before)) {
    return {};
  }
  return Within("the target holds " + std::to_string(found->second.size()) +
                    " bytes, neither the old file nor the new one",
                state);
}

std::string ReadWrittenBytes(const std::string& path) {
  std::string bytes = ReadBytes(path);
  // Reads a little-endian number from its last byte down: the bytes 2A 01 give 1, then 1 * 256 +
  // 42 = 298.
  const auto number = [&](std::size_t at, int size) {
    uint64_t value = 0;
    for (int i = size - 1; i >= 0; --i) {
      value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    }
    return static_cast<std::size_t>(value);
  };
  // Stored entries of known sizes, as our sessions are: each local header, then the central
  // directory's, their time and date at 10 and 12 bytes from the start.
  std::size_t at = 0;
  // Each step skips the 30 fixed bytes, the name, the extra field and the data: a name of 8, no
  // extra field and 100 bytes of data lead to 30 + 8 + 0 + 100 = 138. A file that is no zip
  // archive fails the first comparison and is returned as read.
  for (; at + 30 <= bytes.size() && bytes.compare(at, 4, "PK\x03\x04") == 0;
       at += 30 + number(at + 26, 2) + number(at + 28, 2) + number(at + 18, 4)) {
    // Four bytes replace four, so the offsets of the later entries still hold.
    bytes.replace(at + 10, 4, 4, '\0');
  }
  // Goes on where the local entries ended. A directory entry has 46 fixed bytes, then its name,
  // extra field and comment, but no data.
  for (; at + 46 <= bytes.size() && bytes.compare(at, 4, "PK\x01\x02") == 0;
       at += 46 + number(at + 28, 2) + number(at + 30, 2) + number(at + 32, 2)) {
    bytes.replace(at + 12, 4, 4, '\0');
  }
  return bytes;
}

const std::vector<ReplacingWriter>& ReplacingWriters() {
  // Statics, because the writers returned below use them long after this call, and the lambdas can
  // name them without a capture. The samples and the folder must stand before the source file,
  // which is made from both.
  static const std::vector<double> samples = TestSignal(2000);
  static const TempFolder sourceFolder;
  static const std::string source = [] {
    const std::string path = sourceFolder.Path("source.wav");
    const auto writer = MakeSampleWriter(SampleFileKind::kWav, Info(), {});
    writer->Open(path) && writer->Append(samples.data(), samples.size()) && writer->Finish();
    return path;
  }();
  const auto exporting = [](SampleFileKind kind) {
    // The kind is captured by value, as the parameter of `exporting` is gone by the time the
    // writer is called.
    return [kind](const std::string& path, FileOperations& operations) -> std::string {
      SampleFileOptions options;
      options.operations = &operations;
      const auto writer = MakeSampleWriter(kind, Info(), options);
      if (!writer->Open(path) || !writer->Append(samples.data(), samples.size()) ||
          !writer->Finish()) {
        return FileErrorMessage(FileAccess::kWrite, path, writer->error());
      }
      return {};
    };
  };
  static const std::vector<ReplacingWriter> writers = {
      {"save", "out.zdw",
       [](const std::string& path, FileOperations& operations) -> std::string {
         AcquisitionSettings settings;
         settings.sampleCount = static_cast<int32_t>(samples.size());
         std::string message;
         return WriteWaveformFile(path, settings, samples.data(), message, SyncMode::kSynced,
                                  operations)
                    ? ""
                    : message;
       }},
      {"csv export", "out.csv",
       [](const std::string& path, FileOperations& operations) -> std::string {
         CsvProgress progress;
         std::string message;
         return WriteCsvFile(path, samples.data(), static_cast<uint32_t>(samples.size()), progress,
                             message, SyncMode::kSynced, operations)
                    ? ""
                    : message;
       }},
      {"export wav", "out.wav", exporting(SampleFileKind::kWav)},
      {"export csv", "out.csv", exporting(SampleFileKind::kCsv)},
      {"export zdw", "out.zdw", exporting(SampleFileKind::kWaveform)},
      {"export sr", "out.sr",
       [](const std::string& path, FileOperations& operations) -> std::string {
         SampleFileReader reader;
         FileError error;
         std::string libraryMissing;
         // A session is converted from an existing recording. The source is read directly; only
         // the writing of the session goes through `operations`, so the log holds no trace of the
         // source.
         if (!reader.Open(source, error) ||
             !WriteSigrokSession(path, reader, 50000, error, libraryMissing, SyncMode::kSynced,
                                 nullptr, operations)) {
           // A failure may be explained by the file error, by the text about a missing library, or
           // by both, so the two are joined.
           return FileErrorMessage(FileAccess::kWrite, path, error) + libraryMissing;
         }
         return {};
       }},
  };
  return writers;
}

}  // namespace ktv::test
