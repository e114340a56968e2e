#pragma once

// A recording copied into a file of the kind its name asks for, as `ktv58 export` and the
// Python module's to_csv and save copy it: CSV, WAV, the sigrok session or the waveform file,
// each with the writer the recording tool uses, the target replaced only by a complete file.

#include <atomic>
#include <cstdint>
#include <string>

#include "files/FileMessages.h"
#include "files/SampleFileReader.h"
#include "files/SampleWriter.h"

namespace ktv {

// How an export failed: whose the failure is (the input's read or format error, or the
// output's), and what it was.
struct ExportFailure {
  FileAccess access = FileAccess::kWrite;
  FileError error;
  std::string libraryMissing;  // libzip cannot be loaded: its reason (a sigrok session)
  bool interrupted = false;    // a stop was requested; the target is as it was
};

// What an output of kind cannot hold of input's recording (fromStream: read from a stream,
// which may hold fewer samples than its header says): the reason, or empty.
std::string ExportUnfit(SampleFileKind kind, const SampleFileReader& input, bool fromStream);

// The rest of input's samples appended to output, in pieces; stops (failure.interrupted)
// once a stop is requested. False with the failure.
bool CopyRecordingSamples(SampleFileReader& input, SampleWriter& output,
                          const std::atomic<int32_t>& stopRequest, ExportFailure& failure);

// The rest of input's samples into the regular file output, of the kind its name gives
// (kind), with the writer's options. False with the failure.
bool ExportRecording(SampleFileReader& input, SampleFileKind kind, const SampleFileOptions& options,
                     const std::string& output, const std::atomic<int32_t>& stopRequest,
                     ExportFailure& failure);

// The two lines of a failure that is not a stop: the input's path for its read or format
// error, the output's name (outputName) for the rest.
std::string ExportFailureMessage(const ExportFailure& failure, const std::string& inputPath,
                                 const std::string& outputName);

}  // namespace ktv
