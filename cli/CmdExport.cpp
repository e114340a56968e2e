#include <atomic>
#include <memory>

#include "cli/CommandTable.h"
#include "cli/OptionParser.h"
#include "cli/StopOnSignal.h"
#include "files/Recording.h"
#include "files/SampleFileReader.h"
#include "files/SampleWriter.h"
#include "files/SettingsText.h"
#include "files/SigrokSession.h"

namespace ktv {

namespace {

constexpr std::size_t kPieceSamples = std::size_t{1} << 16;

// What the output cannot hold of this input: a usage error's reason, or empty.
std::string Unfit(SampleFileKind kind, const SampleFileReader& input) {
  const int32_t divider = input.info().clockDivider;
  if ((kind == SampleFileKind::kWav || kind == SampleFileKind::kSigrok) &&
      WholeSampleRate(input.info()) == 0) {
    const char* format = kind == SampleFileKind::kWav ? "a WAV file" : "a sigrok session";
    return divider < 0 ? std::string(format) + " needs a sample rate, and an edge clock has none"
                       : std::string(format) +
                             " needs a whole number of samples per second, "
                             "and " +
                             ClockText(divider) + " is not";
  }
  if (kind == SampleFileKind::kWaveform && divider == 0) {
    return "a .zdw file holds the instrument's clocks, and " + std::to_string(input.info().rateHz) +
           " samples per second is none of them";
  }
  if (kind == SampleFileKind::kWaveform && (input.count() < 1 || input.count() > kMaxSamples)) {
    return "a .zdw file holds 1 to 1000000 samples; this recording has " +
           std::to_string(input.count());
  }
  return {};
}

// A result of Export: stopped by a signal, the output left as it was.
constexpr int kInterrupted = -1;

// False with the failure and whether it was the input's (a read) or the output's; or false
// with `interrupted` set when a stop was requested.
bool CopySamples(SampleFileReader& input, SampleWriter& output,
                 const std::atomic<int32_t>& stopRequest, FileError& error, FileAccess& failed,
                 bool& interrupted) {
  const std::unique_ptr<double[]> piece(new double[kPieceSamples]);
  for (;;) {
    if (stopRequest.load() != 0) {
      interrupted = true;
      return false;
    }
    std::size_t got = 0;
    if (!input.Read(piece.get(), kPieceSamples, got, error)) {
      failed = FileAccess::kRead;
      return false;
    }
    if (got == 0) {
      return true;
    }
    if (!output.Append(piece.get(), got)) {
      error = output.error();
      failed = FileAccess::kWrite;
      return false;
    }
  }
}

int Export(const std::vector<std::string>& args, CliIo& io,
           const std::atomic<int32_t>& stopRequest) {
  ParsedArgs parsed;
  std::string error;
  const OptionSyntax syntax{{"-o", "--output", "--bits"}, {"--time", "--header"}};
  if (!ParseArgs(args, syntax, parsed, error) || parsed.positional.size() != 1 ||
      parsed.values.count("-o") + parsed.values.count("--output") != 1) {
    return UsageError("export", io);
  }
  const std::string output =
      parsed.values.count("-o") ? parsed.values["-o"] : parsed.values["--output"];
  if (output.empty()) {
    return UsageError("export", io);
  }
  const SampleFileKind kind = output == "-" ? SampleFileKind::kCsv : SampleFileKindOf(output);
  SampleFileOptions options;
  options.csvTime = parsed.flags.count("--time") != 0;
  options.csvHeader = parsed.flags.count("--header") != 0;
  const bool bitsGiven = parsed.values.count("--bits") != 0;
  if (((options.csvTime || options.csvHeader) && kind != SampleFileKind::kCsv) ||
      (bitsGiven && (kind != SampleFileKind::kWav ||
                     (parsed.values["--bits"] != "32" && parsed.values["--bits"] != "64")))) {
    io.err << "ktv58 export: --time and --header are for CSV, --bits 32|64 for WAV output\n";
    return UsageError("export", io);
  }
  options.wavBits = bitsGiven && parsed.values["--bits"] == "64" ? 64 : 32;

  const std::string& inputPath = parsed.positional[0];
  const std::string outputName = output == "-" ? std::string("standard output") : output;
  SampleFileReader input;
  FileError failure;
  if (!input.Open(inputPath, failure)) {
    return Failure(FileErrorMessage(FileAccess::kRead, inputPath, failure), io);
  }
  if (!input.note().empty()) {
    io.err << "ktv58 export: " << inputPath << ": " << input.note() << "\n";
  }
  // The input is open: an open or write error is the output's, a read or format error the
  // input's.
  const auto failureMessage = [&](const FileError& cause) {
    const bool reading = IsFileError(cause, kFileReadError) || IsFileError(cause, kFileFormatError);
    return reading ? FileErrorMessage(FileAccess::kRead, inputPath, cause)
                   : FileErrorMessage(FileAccess::kWrite, outputName, cause);
  };
  if (const std::string unfit = Unfit(kind, input); !unfit.empty()) {
    io.err << "ktv58 export: " << unfit << "\n";
    return UsageError("export", io);
  }
  if (kind == SampleFileKind::kSigrok) {
    std::string libraryMissing;
    if (WriteSigrokSession(output, input, WholeSampleRate(input.info()), failure, libraryMissing,
                           SyncMode::kSynced, &stopRequest)) {
      return kExitSuccess;
    }
    if (stopRequest.load() != 0) {
      return kInterrupted;
    }
    return Failure(libraryMissing.empty()
                       ? failureMessage(failure)
                       : "ktv58 export: libzip cannot be loaded: " + libraryMissing,
                   io);
  }
  const std::unique_ptr<SampleWriter> writer = MakeSampleWriter(kind, input.info(), options);
  const bool opened =
      output == "-" ? (io.out.flush(), writer->OpenDescriptor(io.outFd)) : writer->Open(output);
  if (!opened) {
    return Failure(FileErrorMessage(FileAccess::kWrite, outputName, writer->error()), io);
  }
  FileAccess failed = FileAccess::kWrite;
  bool interrupted = false;
  if (!CopySamples(input, *writer, stopRequest, failure, failed, interrupted)) {
    if (interrupted) {
      return kInterrupted;
    }
    return Failure(
        FileErrorMessage(failed, failed == FileAccess::kRead ? inputPath : outputName, failure),
        io);
  }
  if (!writer->Finish()) {
    return Failure(FileErrorMessage(FileAccess::kWrite, outputName, writer->error()), io);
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
    signal = stopOnSignal.received();
  }
  if (code == kInterrupted) {
    io.out.flush();
    EndBySignal(signal);
  }
  return code;
}

}  // namespace ktv
