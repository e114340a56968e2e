#pragma once

// The writers run through ScriptedFileOperations, and what a crash or a failure may leave of
// their files: a recording opens with at least what its last checkpoint made durable and at
// most what a sync made durable, every sample right; a replaced file is the old one or the
// whole new one.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "CrashStates.h"
#include "ScriptedFileOperations.h"
#include "files/FileMessages.h"
#include "files/SampleWriter.h"

namespace ktv::test {

struct RecordingFormat {
  const char* name;
  SampleFileKind kind;
  const char* file;
};

// WAV (32-bit floats), the waveform file and CSV.
const std::vector<RecordingFormat>& RecordingFormats();

// Samples within +-1 V, so that sox (which clips floats to +-1) reads each one.
std::vector<double> TestSignal(std::size_t count);

struct RecordingRun {
  std::map<std::string, std::string> initial;  // the folder before
  std::vector<FileOp> log;
  bool opened = false;
  bool finished = false;  // every checkpoint and Finish succeeded
  // Once Finish returned, while the writer still lived: the file was still locked, as if it
  // were being written, which a reader following it would wait on.
  bool lockedAfterFinish = false;
  FileError error;
};

// A recording of samples in pieces, a checkpoint after each, then Finish, to `format.file`
// in `folder`; each checkpoint that succeeds is marked in the log with its count. Through a
// descriptor: the file is opened here, as a shell opens standard output sent to a file, and
// written with OpenDescriptor.
RecordingRun RunRecording(const RecordingFormat& format, ScriptedFileOperations& operations,
                          const std::string& folder, const std::vector<double>& samples,
                          const std::vector<std::size_t>& pieces, bool throughDescriptor = false);

// The bytes a recording of this format has before its first sample.
std::size_t HeaderBytes(const RecordingFormat& format);

// sox's reading of a WAV file: every sample, as 32-bit floats.
struct SoxReading {
  bool ran = false;
  std::vector<float> samples;
  std::string error;
};
SoxReading ReadWithSox(const std::string& path);

// What is wrong with a state of a recording's folder (materialized in `scratch`), or empty.
// Until the first checkpoint the target may still be the file it held `before`. A kill must
// also leave no shorter last CSV line. WAV states are read by sox too, each header and
// samples once: `soxRead` keeps those it read.
std::string RecordingStateFault(const RecordingFormat& format, const CrashState& state,
                                const std::vector<double>& samples,
                                const std::optional<std::string>& before,
                                const std::string& scratch, bool killed,
                                std::set<std::string>& soxRead);

// What is wrong with a state of a replaced file `target`, which held `before` (nothing if
// absent) and is to hold `after`, or empty.
std::string ReplaceStateFault(const CrashState& state, const std::string& target,
                              const std::optional<std::string>& before, const std::string& after);

// A written file's bytes as any other write of the same content gives them: each entry of a
// zip archive (a sigrok session) carries the time it was written, to two seconds, which is
// zeroed here; every other byte is as read.
std::string ReadWrittenBytes(const std::string& path);

// One of the writers that replace a file whole, as "write `path` through `operations`,
// give the user's message (empty on success)".
struct ReplacingWriter {
  const char* name;
  const char* file;
  std::function<std::string(const std::string& path, FileOperations& operations)> write;
};
const std::vector<ReplacingWriter>& ReplacingWriters();

}  // namespace ktv::test
