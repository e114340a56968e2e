/*
 * Copies the samples of an open recording into an output of the chosen kind and records what
 * stopped it in an ExportFailure. A sigrok session is written in one call to WriteSigrokSession;
 * the other kinds go through a SampleWriter that is opened, fed by CopyRecordingSamples and
 * completed by Finish. ExportRecording does not call ExportUnfit, so a caller asks that first.
 * ExportFailureMessage then words a failure that was not a stop.
 */
#include "files/RecordingExport.h"

#include <memory>

#include "files/Recording.h"
#include "files/SettingsText.h"
#include "files/SigrokSession.h"

namespace ktv {

namespace {

// 65,536 samples, 512 KiB as doubles. The stop request is checked before each piece, so a larger
// piece delays the response to it.
constexpr std::size_t kPieceSamples = std::size_t{1} << 16;

// Returns false so that a caller can fill the failure and return in one statement. It leaves
// interrupted and libraryMissing as they are.
bool Fail(ExportFailure& failure, FileAccess access, const FileError& error) {
  failure.access = access;
  failure.error = error;
  return false;
}

}  // namespace

bool CopyRecordingSamples(SampleFileReader& input, SampleWriter& output,
                          const std::atomic<int32_t>& stopRequest, ExportFailure& failure) {
  const std::unique_ptr<double[]> piece(new double[kPieceSamples]);
  for (;;) {
    if (stopRequest.load() != 0) {
      failure.interrupted = true;
      return false;
    }
    std::size_t got = 0;
    FileError error;
    // A stream that a stop signal interrupted fails its read or write: that is the stop.
    if (!input.Read(piece.get(), kPieceSamples, got, error)) {
      failure.interrupted = stopRequest.load() != 0;
      return Fail(failure, FileAccess::kRead, error);
    }
    // A successful read of no samples is the end of the input; completing the output is left to
    // the caller.
    if (got == 0) {
      return true;
    }
    if (!output.Append(piece.get(), got)) {
      failure.interrupted = stopRequest.load() != 0;
      return Fail(failure, FileAccess::kWrite, output.error());
    }
  }
}

std::string ExportUnfit(SampleFileKind kind, const SampleFileReader& input, bool fromStream) {
  const int32_t divider = input.info().clockDivider;
  // A zero rate means there is no whole one: divider 3 of 50 kHz gives 16,666.67 samples per
  // second, and a negative divider is an edge clock.
  if ((kind == SampleFileKind::kWav || kind == SampleFileKind::kSigrok) &&
      WholeSampleRate(input.info()) == 0) {
    const char* format = kind == SampleFileKind::kWav ? "a WAV file" : "a sigrok session";
    return divider < 0 ? std::string(format) + " needs a sample rate, and an edge clock has none"
                       : std::string(format) +
                             " needs a whole number of samples per second, "
                             "and " +
                             ClockText(divider) + " is not";
  }
  if (kind == SampleFileKind::kWaveform && WaveformDivider(input.info()) == 0) {
    return "a .zdw file holds the instrument's clocks, and " + std::to_string(input.info().rateHz) +
           " samples per second is none of them";
  }
  // A stream may hold fewer than its header says: the writer checks what it got.
  if (kind == SampleFileKind::kWaveform && !fromStream &&
      (input.count() < 1 || input.count() > kMaxSamples)) {
    return "a .zdw file holds 1 to 1000000 samples; this recording has " +
           std::to_string(input.count());
  }
  if (kind == SampleFileKind::kSigrok && fromStream) {
    return "a sigrok session is written with its length, which a stream does not promise; "
           "export from a file";
  }
  return {};
}

bool ExportRecording(SampleFileReader& input, SampleFileKind kind, const SampleFileOptions& options,
                     const std::string& output, const std::atomic<int32_t>& stopRequest,
                     ExportFailure& failure) {
  // This path makes no SampleWriter and does not use options.
  if (kind == SampleFileKind::kSigrok) {
    FileError error;
    if (WriteSigrokSession(output, input, WholeSampleRate(input.info()), error,
                           failure.libraryMissing, SyncMode::kSynced, &stopRequest)) {
      return true;
    }
    failure.interrupted = stopRequest.load() != 0;
    // The input is open: an open or write error is the output's, a read or format error the
    // input's.
    const bool reading = IsFileError(error, kFileReadError) || IsFileError(error, kFileFormatError);
    return Fail(failure, reading ? FileAccess::kRead : FileAccess::kWrite, error);
  }
  const std::unique_ptr<SampleWriter> writer = MakeSampleWriter(kind, input.info(), options);
  if (!writer->Open(output)) {
    return Fail(failure, FileAccess::kWrite, writer->error());
  }
  // Returning before Finish keeps an incomplete copy from replacing the target.
  if (!CopyRecordingSamples(input, *writer, stopRequest, failure)) {
    return false;
  }
  return writer->Finish() || Fail(failure, FileAccess::kWrite, writer->error());
}

std::string ExportFailureMessage(const ExportFailure& failure, const std::string& inputPath,
                                 const std::string& outputName) {
  // A missing library is reported ahead of access and error, whatever they hold.
  if (!failure.libraryMissing.empty()) {
    return "ktv58 export: libzip cannot be loaded: " + failure.libraryMissing;
  }
  return FileErrorMessage(
      failure.access, failure.access == FileAccess::kRead ? inputPath : outputName, failure.error);
}

}  // namespace ktv
