/*
 * Copies one recording, from a file or a stream, into another sample format, at a path or on an
 * open descriptor. Export checks the options and opens the input before it opens the output, so a
 * refused argument or an unreadable input costs no output. A sigrok session goes its own way
 * through WriteSigrokSession; the other kinds share a SampleWriter, which is opened, filled,
 * finished and then closed. One stop flag is handed down to the steps that may wait, and CmdExport
 * turns the interrupted result into an end by the signal.
 */
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "cli/CommandTable.h"
#include "cli/FileOptions.h"
#include "cli/JsonWriter.h"
#include "cli/OptionParser.h"
#include "cli/OutputTarget.h"
#include "cli/RecordingInput.h"
#include "cli/StopOnSignal.h"
#include "files/Recording.h"
#include "files/RecordingExport.h"
#include "files/SampleFileReader.h"
#include "files/SampleWriter.h"
#include "files/SettingsText.h"
#include "files/SigrokSession.h"
#include "files/WavHeader.h"

namespace ktv {

namespace {

// Counted in samples: 65,536 doubles take 512 KiB, so the buffer is put on the heap.
constexpr std::size_t kPieceSamples = std::size_t{1} << 16;

// A result of Export: stopped by a signal, the output left as it was.
constexpr int kInterrupted = -1;

// The largest magnitude among a file's samples, the infinities and NaN left out: what
// integer PCM must hold. False with the read error.
bool LargestMagnitude(const std::string& path, double& largest, FileError& error) {
  // A reader of its own, so this pass does not move the position of the input Export copies from
  // later.
  SampleFileReader reader;
  if (!reader.Open(path, error)) {
    return false;
  }
  const std::unique_ptr<double[]> piece(new double[kPieceSamples]);
  largest = 0.0;
  // The 1 only lets the loop start; a read that succeeds with 0 samples is the end. A file that is
  // empty, or has no finite sample, leaves the largest at 0.
  for (std::size_t got = 1; got != 0;) {
    if (!reader.Read(piece.get(), kPieceSamples, got, error)) {
      return false;
    }
    for (std::size_t i = 0; i < got; ++i) {
      if (std::isfinite(piece[i])) {
        largest = std::max(largest, std::fabs(piece[i]));
      }
    }
  }
  return true;
}

// A sigrok session is a zip archive, written with seeks: to a stream it is made in a
// temporary file first and then copied.
bool WriteSigrokToDescriptor(int fd, SampleFileReader& input, uint32_t rate, FileError& failure,
                             std::string& libraryMissing, const std::atomic<int32_t>& stopRequest) {
  const char* folder = std::getenv("TMPDIR");
  // TMPDIR unset and TMPDIR empty both mean /tmp. mkdtemp writes the chosen name over the six X in
  // place, so from then on the pattern is the folder's real path.
  std::string pattern = std::string(folder && *folder ? folder : "/tmp") + "/ktv58-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    failure = {kFileWriteError, errno};
    return false;
  }
  const std::string session = pattern + "/session.sr";
  // Unsynced, as this file is gone once it has been copied and need never reach the disk.
  const bool made = WriteSigrokSession(session, input, rate, failure, libraryMissing,
                                       SyncMode::kUnsynced, &stopRequest);
  const int in = made ? ::open(session.c_str(), O_RDONLY | O_CLOEXEC) : -1;
  // Kept now, since the unlink and rmdir below can overwrite errno.
  const int openError = errno;
  // Copied from a file without a name: a reader that stops reading and a kill after it
  // leave nothing behind.
  ::unlink(session.c_str());
  ::rmdir(pattern.c_str());
  if (!made) {
    return false;
  }
  if (in < 0) {
    failure = {kFileWriteError, openError};
    return false;
  }
  char buffer[1 << 16];
  long got = 0;
  while (
      (got = ReadFull(in, buffer, sizeof buffer)) > 0 &&
      WriteAll(fd, buffer, static_cast<std::size_t>(got), SystemFileOperations(), &stopRequest)) {
  }
  // The loop ends in three ways: 0 at the end of the session, a negative count when the read
  // failed, a positive one when the write failed or was stopped. Only 0 is success. With full
  // reads, a session of 150,000 bytes gives 65,536, 65,536, 18,928 and then 0.
  const bool copied = got == 0;
  if (!copied) {
    failure = {kFileWriteError, errno};
  }
  ::close(in);
  return copied;
}

// Returns an exit code or kInterrupted. Its readers and writers are locals, so they are gone
// before CmdExport acts on the result.
int Export(const std::vector<std::string>& args, CliIo& io,
           const std::atomic<int32_t>& stopRequest) {
  ParsedArgs parsed;
  std::string error;
  const OptionSyntax syntax{{"-o", "--output", "--bits", "--format", "--line-ending"},
                            {"--time", "--header"}};
  // The two spellings of the output option are counted together: neither gives 0 and both give 2,
  // and each of these is refused.
  if (!ParseArgs(args, syntax, parsed, error) || parsed.positional.size() != 1 ||
      parsed.values.count("-o") + parsed.values.count("--output") != 1) {
    return UsageError("export", error, io);
  }
  const std::string output =
      parsed.values.count("-o") ? parsed.values["-o"] : parsed.values["--output"];
  if (output.empty()) {
    return UsageError("export", io);
  }
  if (io.json && NamesStandardOutput(output)) {
    return UsageError("export",
                      "--json puts the result on standard output, so -o " + output + " cannot", io);
  }
  OutputChoice choice;
  SampleFileOptions options;
  const auto format = parsed.values.find("--format");
  // The order counts: ReadFileOptions needs the kind that ChooseOutput has just settled, and does
  // not run when that fails.
  if (!ChooseOutput(
          output,
          format == parsed.values.end() ? std::nullopt : std::optional<std::string>(format->second),
          true, choice, error) ||
      !ReadFileOptions(parsed, parsed.values, choice.kind, options, error)) {
    return UsageError("export", error, io);
  }
  const SampleFileKind kind = choice.kind;
  // The writer gets the flag by pointer through the options, so the flag must outlive it; it lives
  // in CmdExport.
  options.stopRequest = &stopRequest;

  const std::string& inputPath = parsed.positional[0];
  RecordingInput opened;
  SampleFileReader input;
  FileError failure;
  const bool inputOpen = opened.Open(inputPath, io.inFd, input, failure, &stopRequest);
  const bool fromStream = opened.stream();
  const std::string& inputName = opened.name();
  const std::string outputName = choice.name();
  // Asked before the failure is reported, or a signal during a wait for the input would be told as
  // a bad file.
  if (!inputOpen && stopRequest.load() != 0) {
    return kInterrupted;
  }
  if (!inputOpen) {
    return Fail({FailureClass::kBadFile, FileErrorMessage(FileAccess::kRead, inputName, failure)},
                io);
  }
  if (!input.note().empty()) {
    Warn("ktv58 export: " + inputName + ": " + input.note(), io);
  }
  // The input is open: an open or write error is the output's, a read or format error the
  // input's.
  const auto failed = [&](const FileError& cause) {
    // A stream that a stop signal interrupted fails its read or write: that is the stop.
    if (stopRequest.load() != 0) {
      return kInterrupted;
    }
    const bool reading = IsFileError(cause, kFileReadError) || IsFileError(cause, kFileFormatError);
    return reading ? Fail({FailureClass::kBadFile,
                           FileErrorMessage(FileAccess::kRead, inputName, cause)},
                          io)
                   : Fail({FailureClass::kWriteError,
                           FileErrorMessage(FileAccess::kWrite, outputName, cause)},
                          io);
  };
  if (const std::string unfit = ExportUnfit(kind, input, fromStream); !unfit.empty()) {
    return UsageError("export", unfit, io);
  }
  RecordingInfo outputInfo = input.info();
  // Integer PCM stores fractions of a full scale, so one must be known before the header is
  // written. The input's own is kept if it is above 0; otherwise it is worked out from the largest
  // sample. That takes a second pass, which a stream, readable only once, cannot give.
  if (kind == SampleFileKind::kWav && IsPcmBits(options.wavBits)) {
    if (input.info().fullScaleVolts > 0.0) {
      // Integer samples keep their codes.
      outputInfo.fullScaleVolts = input.info().fullScaleVolts;
    } else if (fromStream) {
      return UsageError("export",
                        "--bits " + std::to_string(options.wavBits) + " from " + inputName +
                            ", a stream: the full scale comes from a pass over the samples, so "
                            "export from a file",
                        io);
    } else {
      double largest = 0.0;
      if (!LargestMagnitude(inputPath, largest, failure)) {
        return failed(failure);
      }
      outputInfo.fullScaleVolts = PcmFullScale(largest, options.wavBits);
    }
  }
  DirectOutput direct;
  if (choice.direct) {
    // Bytes written straight to the descriptor would overtake text still buffered in the stream,
    // so that goes out first.
    io.out.flush();
    if (!direct.Open(choice, io.outFd)) {
      return failed({kFileOpenError, errno});
    }
  }
  if (kind == SampleFileKind::kSigrok) {
    std::string libraryMissing;
    const uint32_t rate = WholeSampleRate(input.info());
    const bool written = choice.direct
                             ? WriteSigrokToDescriptor(direct.fd(), input, rate, failure,
                                                       libraryMissing, stopRequest)
                             : WriteSigrokSession(output, input, rate, failure, libraryMissing,
                                                  SyncMode::kSynced, &stopRequest);
    // A good write is not yet success: Close can still report an error, and it is called only
    // after the write succeeded. It also runs for an output at a path, where nothing was opened
    // directly.
    if (written && direct.Close()) {
      return kExitSuccess;
    }
    if (stopRequest.load() != 0) {
      return kInterrupted;
    }
    if (!libraryMissing.empty()) {
      return Fail(
          {FailureClass::kWriteError, "ktv58 export: libzip cannot be loaded: " + libraryMissing},
          io);
    }
    // If the session was written, it was Close that failed, and its cause is in errno; otherwise
    // the cause was put in failure.
    return failed(written ? FileError{kFileWriteError, errno} : failure);
  }
  const std::unique_ptr<SampleWriter> writer = MakeSampleWriter(kind, outputInfo, options);
  if (!(choice.direct ? writer->OpenDescriptor(direct.fd()) : writer->Open(output))) {
    return failed(writer->error());
  }
  ExportFailure copy;
  if (!CopyRecordingSamples(input, *writer, stopRequest, copy)) {
    if (copy.interrupted) {
      return kInterrupted;
    }
    // The copy says which side failed, so a read failure is laid to the input whatever its code.
    // The lambda judges by the code alone and would blame an open error on the output.
    return copy.access == FileAccess::kRead
               ? Fail({FailureClass::kBadFile,
                       FileErrorMessage(FileAccess::kRead, inputName, copy.error)},
                      io)
               : failed(copy.error);
  }
  // Finish comes before Close, as the writer may still need the descriptor to complete the file.
  if (!writer->Finish()) {
    return failed(writer->error());
  }
  if (!direct.Close()) {
    return failed({kFileWriteError, errno});
  }
  // Asked after Finish, when the counts cover the whole recording.
  const SampleAlterations altered = writer->alterations();
  if (altered.clipped != 0) {
    Warn("ktv58 export: warning: " +
             (altered.clipped == 1
                  ? std::string("1 sample beyond the full scale was")
                  : std::to_string(altered.clipped) + " samples beyond the full scale were") +
             " written as its end",
         io);
  }
  if (altered.notNumbers != 0) {
    Warn("ktv58 export: warning: " +
             (altered.notNumbers == 1
                  ? std::string("1 sample that is not a number was")
                  : std::to_string(altered.notNumbers) + " samples that are not numbers were") +
             " written as 0",
         io);
  }
  if (io.json) {
    // The warnings above must be raised before this, since WarningsJson takes them from io.
    io.out << JsonObject()
                  .Text("file", output)
                  .Text("format", SampleFileKindName(kind))
                  .Integer("samples", writer->count())
                  .Number("full_scale_v", IsPcmBits(options.wavBits)
                                              ? std::optional<double>(outputInfo.fullScaleVolts)
                                              : std::nullopt)
                  .Value("warnings", WarningsJson(io))
                  .str()
           << "\n";
  }
  return kExitSuccess;
}

}  // namespace

int CmdExport(const std::vector<std::string>& args, CliIo& io) {
  std::atomic<int32_t> stopRequest{0};
  int code = 0;
  int signal = 0;
  {
    // An unfinished output is removed as its writer goes, before the signal takes its course.
    StopOnSignal stopOnSignal(stopRequest);
    code = Export(args, io, stopRequest);
    // Read inside the block, as the object that knows the signal ends with it.
    signal = stopOnSignal.received();
  }
  if (code == kInterrupted) {
    // A process ended by a signal does not flush its streams, so text still held would be lost.
    io.out.flush();
    EndBySignal(signal);
  }
  return code;
}

}  // namespace ktv
