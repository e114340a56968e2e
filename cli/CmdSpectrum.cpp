// ktv58 spectrum: the magnitude spectrum of a selection as the window's spectrum shows it.

#include <charconv>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "cli/CommandTable.h"
#include "cli/MeasureInput.h"
#include "cli/OptionParser.h"
#include "cli/OutputTarget.h"
#include "cli/RenderModule.h"
#include "files/FileMessages.h"
#include "numtext/NumberFormat.h"
#include "view/measure/MeasureText.h"
#include "view/measure/Spectrum.h"

namespace ktv {

namespace {

// The shortest text that reads back as the same double; "-inf" for a bin with no level.
void AppendNumber(std::string& text, double value) {
  if (std::isinf(value)) {
    text += value < 0 ? "-inf" : "inf";
    return;
  }
  // The longest shortest-form double, such as -2.2250738585072014e-308, takes 24 characters, so 32
  // bytes suffice and the error code needs no check. to_chars writes no terminating zero, so the
  // returned pointer marks the end of the text.
  char buffer[32];
  text.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

// Bin k sits at k times binHz: with bins 0.5 Hz apart, the fourth row starts with 1.5. A spectrum
// without levels gives the header alone.
std::string SpectrumCsv(const Spectrum& spectrum) {
  std::string text = "frequency_hz,level_dbv\r\n";
  for (std::size_t k = 0; k < spectrum.levels.size(); ++k) {
    AppendNumber(text, static_cast<double>(k) * spectrum.binHz);
    text += ',';
    AppendNumber(text, spectrum.levels[k]);
    text += "\r\n";
  }
  return text;
}

bool EndsWith(const std::string& text, const std::string& end) {
  if (text.size() < end.size()) {
    return false;
  }
  for (std::size_t i = 0; i < end.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[text.size() - end.size() + i])) != end[i]) {
      return false;
    }
  }
  return true;
}

enum class Output { kCsv, kPng, kSvg, kNone };

// By the name's extension in any case; - and any other path that is not a regular file
// (/dev/stdout, a FIFO) get CSV, as the other commands' outputs do.
Output OutputOf(const std::string& output) {
  // Extensions are tried before the kind of file, so a FIFO named out.png gets a PNG, not CSV.
  if (output == "-" || EndsWith(output, ".csv")) {
    return Output::kCsv;
  }
  if (EndsWith(output, ".png")) {
    return Output::kPng;
  }
  if (EndsWith(output, ".svg")) {
    return Output::kSvg;
  }
  return IsDirectOutput(output) ? Output::kCsv : Output::kNone;
}

}  // namespace

// Options that need no recording are checked before it is opened; --from and --to wait, since
// reading them takes its clock and sample count. The whole result is built in memory before any of
// it is written, so a failed read or drawing leaves an existing output file as it was.
int CmdSpectrum(const std::vector<std::string>& args, CliIo& io) {
  ParsedArgs parsed;
  std::string error;
  const OptionSyntax syntax{{"--from", "--to", "--window", "--points", "-o", "--output"}, {}};
  if (!ParseArgs(args, syntax, parsed, error) || parsed.positional.size() != 1) {
    return UsageError("spectrum", error, io);
  }
  // An absent option and one given an empty value both come back as an empty string, so either
  // leaves the default in place.
  const auto value = [&](const char* name) {
    const auto it = parsed.values.find(name);
    return it == parsed.values.end() ? std::string() : it->second;
  };
  // -o wins when both spellings are given.
  const std::string output = value("-o").empty() ? value("--output") : value("-o");
  if (output.empty()) {
    return UsageError("spectrum", "-o OUT.csv, OUT.png or OUT.svg is needed", io);
  }
  const Output kind = OutputOf(output);
  if (kind == Output::kNone) {
    return UsageError("spectrum",
                      "'" + output +
                          "': the spectrum is written as .csv (or - for standard output), "
                          ".png or .svg",
                      io);
  }
  SpectrumSettings settings;
  if (!value("--window").empty() && !ParseSpectrumWindow(value("--window"), settings.window)) {
    return UsageError(
        "spectrum", "--window '" + value("--window") + "' is none of " + SpectrumWindowNames(), io);
  }
  if (!value("--points").empty()) {
    uint32_t points = 0;
    const std::string text = value("--points");
    // from_chars stops at the first character that is no digit, so the end pointer is compared
    // too: 1024x is refused, and a number too large for 32 bits sets ec. A power of two shares no
    // bit with its predecessor: 1024 & 1023 is 0, while 1000 & 999 is 992. Zero would pass that
    // bit test, but the lower bound of 16 has already refused it.
    const auto parsedPoints = std::from_chars(text.data(), text.data() + text.size(), points);
    if (parsedPoints.ec != std::errc() || parsedPoints.ptr != text.data() + text.size() ||
        points < 16 || points > kLargestTransform || (points & (points - 1)) != 0) {
      return UsageError("spectrum",
                        "--points '" + text + "' is not a power of two from 16 to " +
                            FormatInt(kLargestTransform),
                        io);
    }
    settings.transform = points;
  }
  const std::string& path = parsed.positional[0];
  MeasuredRecording recording;
  std::string message;
  if (!OpenMeasuredRecording(path, recording, message)) {
    return Fail({FailureClass::kBadFile, message}, io);
  }
  // The note goes to the error stream and does not stop the command, so CSV on standard output
  // stays clear of it.
  if (!recording.note.empty()) {
    io.err << "ktv58 spectrum: " << path << ": " << recording.note << "\n";
  }
  const int64_t count = recording.samples->count();
  int64_t from = 0;
  int64_t to = count;
  // The tuples hold pointers, so a parsed position lands directly in from or to; an option left
  // out keeps its end of the whole recording.
  for (auto [option, position, roundUp] :
       {std::tuple{"--from", &from, true}, std::tuple{"--to", &to, false}}) {
    const std::string text = value(option);
    if (!text.empty() &&
        !ParsePositionText(text, recording.clock, count, roundUp, *position, error)) {
      return UsageError("spectrum", std::string(option) + " " + error, io);
    }
  }
  const Selection selection = SelectionBetween(from, to, count);
  Spectrum spectrum;
  FileError failure;
  if (!ComputeSpectrum(*recording.samples, recording.clock, selection, settings, spectrum,
                       failure)) {
    return Fail({FailureClass::kBadFile, FileErrorMessage(FileAccess::kRead, path, failure)}, io);
  }
  // Here the samples were read, but they yield no spectrum, and the reason says why.
  if (!spectrum.reason.empty()) {
    return Fail({FailureClass::kBadFile,
                 "ktv58 spectrum: no spectrum of '" + path + "': " + spectrum.reason},
                io);
  }
  std::string bytes;
  if (kind == Output::kCsv) {
    bytes = SpectrumCsv(spectrum);
  } else {
    // The request holds a pointer to the spectrum, which must therefore outlive the drawing call.
    SpectrumPictureRequest request;
    request.spectrum = &spectrum;
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is the name.
    request.caption = SpectrumCaption(path.substr(path.rfind('/') + 1), recording.clock, count,
                                      selection, settings.window, spectrum);
    request.svg = kind == Output::kSvg;
    std::string reason;
    if (!DrawSpectrumPicture(request, bytes, reason)) {
      return Fail({FailureClass::kNotFound, "ktv58 spectrum: " + reason}, io);
    }
  }
  // Flushing here brings a failed write to light while the exit code can still report it.
  if (output == "-") {
    io.out << bytes;
    return io.out.flush() ? kExitSuccess
                          : Fail({FailureClass::kWriteError,
                                  FileErrorMessage(FileAccess::kWrite, "standard output",
                                                   FileError{kFileWriteError, 0, nullptr})},
                                 io);
  }
  if (!WriteWholeOutput(output, bytes, failure)) {
    return Fail({FailureClass::kWriteError, FileErrorMessage(FileAccess::kWrite, output, failure)},
                io);
  }
  // The spectrum itself went to standard output: nothing may follow it there.
  if (NamesStandardOutput(output)) {
    return kExitSuccess;
  }
  io.out << "window: " << SpectrumWindowName(settings.window) << "\n"
         << "points: " << FormatInt(static_cast<int64_t>(spectrum.transform)) << "\n"
         << "segments: " << FormatInt(spectrum.segments) << "\n"
         << "bin: " << FormatSignificant(spectrum.binHz, 6) << " Hz\n"
         << "peak: " << SpectrumPeakText(spectrum) << "\n";
  return kExitSuccess;
}

}  // namespace ktv
