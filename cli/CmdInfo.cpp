/*
 * Summarizes recordings as text blocks or as one JSON array. For each path CmdInfo opens an input,
 * Summarize drains the reader into running statistics and copies the reader's details into a
 * FileSummary, and SummaryText or SummaryJson renders that. The summary is complete before
 * rendering starts, so a file that fails halfway adds nothing to standard output. The files share
 * no state except the list of JSON objects and the flags that remember a failure and an earlier
 * block.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "cli/CommandTable.h"
#include "cli/JsonWriter.h"
#include "cli/OptionParser.h"
#include "cli/OptionValues.h"
#include "cli/RecordingInput.h"
#include "files/Recording.h"
#include "files/SampleFileReader.h"
#include "files/SettingsText.h"
#include "files/WavHeader.h"
#include "numtext/NumberFormat.h"
#include "view/RunningStatistics.h"

namespace ktv {

namespace {

// One file's summary: the values and the texts info prints for them.
struct FileSummary {
  RecordingInfo info;
  // Samples actually summed, not the count the file declares, so a file cut short reports what it
  // really held.
  int64_t count = 0;
  RecordingKind kind = RecordingKind::kWaveform;
  std::string description;
  std::string note;  // the reader's, of a file that holds fewer samples than it counts
  // False leaves the four doubles below at 0.0, which then mean "nothing measured"; SummaryJson
  // tests this flag before it passes them on.
  bool hasSamples = false;
  double maximum = 0.0, minimum = 0.0, mean = 0.0, deviation = 0.0;
  SummaryTexts texts{"-", "-", "-", "-", "-"};
  std::string totalTime;
};

// One pass: a file that fits the window's store (every *.zdw file) is one piece, summed as
// the window sums it, mapped where it can be; a longer one (or a stream) goes in pieces of
// that size.
bool Summarize(SampleFileReader& reader, FileSummary& summary, FileError& failure) {
  RunningStatistics statistics;
  std::size_t mapped = 0;
  const int64_t declared = reader.count();
  // A declared count below zero or above kMaxSamples skips mapping. MapRest may still give null
  // for a file that fits, and then the piecewise branch reads it instead, so null is not an error
  // here.
  if (const double* samples =
          declared >= 0 && declared <= kMaxSamples ? reader.MapRest(mapped) : nullptr) {
    statistics.Add(samples, static_cast<uint32_t>(mapped));
  } else {
    const std::unique_ptr<double[]> piece(new double[kMaxSamples]);
    // The sum sits in the loop's step, so it runs only after a read that returned samples; the
    // break on got == 0 skips it. If reads fill the buffer of 1000000, a file of 2500000 samples
    // takes three adds (1000000, 1000000, 500000) and a fourth read that returns 0 and ends the
    // loop.
    for (std::size_t got = 0;; statistics.Add(piece.get(), static_cast<uint32_t>(got))) {
      if (!reader.Read(piece.get(), kMaxSamples, got, failure)) {
        return false;
      }
      if (got == 0) {
        break;
      }
    }
  }
  // The reader's details are copied after the last read, so they show its state once the samples
  // have been consumed.
  summary.info = reader.info();
  summary.count = static_cast<int64_t>(statistics.count());
  summary.kind = reader.kind();
  summary.description = reader.description();
  summary.note = reader.note();
  summary.hasSamples =
      statistics.Result(summary.maximum, summary.minimum, summary.mean, summary.deviation);
  statistics.Texts(summary.texts);
  const std::string total =
      FormatLongTotalTime(summary.info.clock(), static_cast<uint64_t>(summary.count));
  summary.totalTime = total.empty() ? "-" : total;
  return true;
}

// The switch has no default, which lets a compiler warn when a new kind is not handled. kWaveform
// leaves by break, so the return at the end serves it and keeps a value on every path.
const char* FormatName(RecordingKind kind) {
  switch (kind) {
    case RecordingKind::kWav:
      return "wav";
    case RecordingKind::kSigrok:
      return "sr";
    case RecordingKind::kWaveform:
      break;
  }
  return "zdw";
}

// Samples per second: the instrument's clock, or a file's own rate; none for an edge clock.
std::optional<double> SampleRate(const RecordingInfo& info) {
  if (info.clockDivider >= 1) {
    return kBaseRateHz / static_cast<double>(info.clockDivider);
  }
  return info.clockDivider == 0 ? std::optional<double>(info.rateHz) : std::nullopt;
}

// The serial and start_time lines appear only when the recording has them, so a script should look
// lines up by key and not by position. The start time is tested for presence, not for zero: second
// 0 of the epoch is still printed.
std::string SummaryText(const FileSummary& s) {
  const RecordingInfo& info = s.info;
  std::string text =
      "clock_divider: " + FormatInt(info.clockDivider) + "\n" +
      "clock: " + ClockText(info.clock()) + "\n" + "sample_count: " + FormatInt(s.count) + "\n" +
      "trigger_mode: " + FormatInt(info.triggerMode) + "\n" +
      "trigger: " + TriggerText(info.triggerMode) + "\n" +
      "threshold: " + FormatFixed(info.triggerThreshold, 5) + "\n" + "total_time: " + s.totalTime +
      "\n" + "dc_average: " + s.texts.dcAverage + "\n" + "ac_rms: " + s.texts.acRms + "\n" +
      "maximum: " + s.texts.maximum + "\n" + "minimum: " + s.texts.minimum + "\n" +
      "peak_to_peak: " + s.texts.peakToPeak + "\n";
  if (!info.serial.empty()) {
    text += "serial: " + info.serial + "\n";
  }
  if (info.startUtcSeconds) {
    text += "start_time: " + UtcText(*info.startUtcSeconds) + "\n";
  }
  return text;
}

std::string SummaryJson(const std::string& file, const FileSummary& s) {
  const RecordingInfo& info = s.info;
  const std::optional<double> rate = SampleRate(info);
  // Turns the zeros of an empty recording into missing values, so that 0.0 V always stands for a
  // real measurement in the JSON.
  const auto measured = [&](double value) {
    return s.hasSamples ? std::optional<double>(value) : std::nullopt;
  };
  const std::optional<std::string> serial =
      info.serial.empty() ? std::nullopt : std::optional<std::string>(info.serial);
  const std::optional<std::string> start =
      info.startUtcSeconds ? std::optional<std::string>(UtcText(*info.startUtcSeconds))
                           : std::nullopt;
  // Built first because it goes into the result as finished JSON through Value, where Text would
  // quote it as a string. Its entries are the window's wording of the numbers that the outer
  // object gives in volts, seconds and hertz.
  JsonObject texts;
  texts.Text("clock", ClockText(info.clock()))
      .Text("sample_count", FormatInt(s.count))
      .Text("trigger", TriggerText(info.triggerMode))
      .Text("threshold", FormatFixed(info.triggerThreshold, 5))
      .Text("total_time", s.totalTime)
      .Text("dc_average", s.texts.dcAverage)
      .Text("ac_rms", s.texts.acRms)
      .Text("maximum", s.texts.maximum)
      .Text("minimum", s.texts.minimum)
      .Text("peak_to_peak", s.texts.peakToPeak)
      .Text("serial", serial)
      .Text("start_time", start);
  return JsonObject()
      .Text("file", file)
      .Text("format", FormatName(s.kind))
      .Text("description", s.description)
      .Number("full_scale_v",
              info.fullScaleVolts > 0.0 ? std::optional<double>(info.fullScaleVolts) : std::nullopt)
      .Integer("sample_count", s.count)
      .Number("sample_rate_hz", rate)
      .Integer("clock_divider", info.clockDivider)
      .Text("clock", ClockText(info.clock()))
      .Integer("trigger_mode", info.triggerMode)
      .Text("trigger", TriggerText(info.triggerMode))
      // Only a level or slope trigger compares with its threshold, as record's result says.
      .Number("threshold_v", TriggerTakesThreshold(info.triggerMode)
                                 ? std::optional<double>(info.triggerThreshold)
                                 : std::nullopt)
      .Number("total_time_s",
              rate ? std::optional<double>(static_cast<double>(s.count) / *rate) : std::nullopt)
      .Number("dc_average_v", measured(s.mean))
      .Number("ac_rms_v", measured(s.deviation))
      .Number("maximum_v", measured(s.maximum))
      .Number("minimum_v", measured(s.minimum))
      .Number("peak_to_peak_v", measured(s.maximum - s.minimum))
      .Text("serial", serial)
      .Text("start_time", start)
      .Text("note", s.note.empty() ? std::nullopt : std::optional<std::string>(s.note))
      .Value("texts", texts.str())
      .str();
}

}  // namespace

// With no file named, ParseArgs succeeds and error goes to UsageError as ParseArgs left it.
int CmdInfo(const std::vector<std::string>& args, CliIo& io) {
  ParsedArgs parsed;
  std::string error;
  if (!ParseArgs(args, OptionSyntax{}, parsed, error) || parsed.positional.empty()) {
    return UsageError("info", error, io);
  }
  if (std::count(parsed.positional.begin(), parsed.positional.end(), "-") > 1) {
    return UsageError("info", "standard input (-) can be read once", io);
  }
  const bool several = parsed.positional.size() > 1;
  std::vector<std::string> objects;
  bool failed = false;
  bool printed = false;
  // A bad file is said and the others still summed: one unreadable file of a day's
  // recordings costs that file only.
  for (const std::string& path : parsed.positional) {
    RecordingInput input;
    SampleFileReader reader;
    FileError failure;
    FileSummary summary;
    // Summarize runs only when Open succeeded, and both report through the same failure, so the
    // message below covers either step. All four objects are made anew for each path, so nothing
    // of a bad file reaches the next one.
    if (!input.Open(path, io.inFd, reader, failure) || !Summarize(reader, summary, failure)) {
      Fail({FailureClass::kBadFile, FileErrorMessage(FileAccess::kRead, input.name(), failure),
            std::nullopt, path},
           io);
      failed = true;
      continue;
    }
    const std::string& name = input.name();
    if (io.json) {
      objects.push_back(SummaryJson(path, summary));
    } else {
      // Of several files, each is named and set apart.
      if (several) {
        // The blank line depends on what was printed, not on the position in the list: when the
        // first of three files fails, the second starts the output without an empty line above it.
        io.out << (printed ? "\n" : "") << "file: " << path << "\n";
      }
      printed = true;
      io.out << SummaryText(summary);
      // What was read of a file cut short; with --json the object says it.
      if (!summary.note.empty()) {
        io.err << "ktv58 info: " << name << ": " << summary.note << "\n";
      }
    }
  }
  // The array is written even for a single file, and also when files failed; those are then absent
  // from it and show only in the messages and the exit status.
  if (io.json) {
    io.out << JsonArray(objects) << "\n";
  }
  return failed ? kExitFailure : kExitSuccess;
}

}  // namespace ktv
