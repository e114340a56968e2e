// ktv58 measure: the statistics and timing of a selection, the numbers the window shows.

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/CommandTable.h"
#include "cli/JsonWriter.h"
#include "cli/MeasureInput.h"
#include "cli/OptionParser.h"
#include "files/Recording.h"
#include "files/SettingsText.h"
#include "numtext/NumberFormat.h"
#include "view/measure/MeasureText.h"
#include "view/measure/SelectionStatistics.h"
#include "view/measure/Timing.h"

namespace ktv {

namespace {

// One reading: its JSON key and unit suffix, the value, the window's text, why it is missing.
struct Reading {
  const char* name;  // the text's key; the number's key adds the unit
  const char* unit;  // "_v", "_s", "_hz", "" ...
  // Empty when the quantity could not be measured; text still holds something to print, and reason
  // says why.
  std::optional<double> value;
  std::string text;
  std::string reason;
};

// An empty selection has no statistics, so with a count of 0 the five readings lose their values
// together, show kNotMeasured and share one reason. The order of the list is the order of the
// output.
std::vector<Reading> StatisticsReadings(const SelectionStatistics& statistics) {
  const SummaryTexts texts = SelectionTexts(statistics);
  const bool any = statistics.count > 0;
  const auto value = [&](double v) { return any ? std::optional<double>(v) : std::nullopt; };
  const std::string none = any ? "" : "nothing is selected";
  const auto text = [&](const std::string& t) { return any ? t : std::string(kNotMeasured); };
  return {
      {"dc_average", "_v", value(statistics.mean), text(texts.dcAverage), none},
      {"ac_rms", "_v", value(statistics.deviation), text(texts.acRms), none},
      {"maximum", "_v", value(statistics.maximum), text(texts.maximum), none},
      {"minimum", "_v", value(statistics.minimum), text(texts.minimum), none},
      {"peak_to_peak", "_v", value(statistics.peakToPeak()), text(texts.peakToPeak), none},
  };
}

// Unlike the statistics, each timing value carries its own reason, so one can be missing while its
// neighbours are there. An empty unit marks a plain number, which ReadingsJson writes as an
// integer unless the name is duty_cycle.
std::vector<Reading> TimingReadings(const TimingMeasurements& t) {
  const TimingTexts texts = MakeTimingTexts(t);
  const auto reading = [](const char* name, const char* unit, const Measured& m,
                          const std::string& text) {
    return Reading{name, unit, m.value, text, m.reason};
  };
  return {
      reading("level", "_v", t.level, texts.level),
      reading("periods", "", t.periods, texts.periods),
      reading("frequency", "_hz", t.frequency, texts.frequency),
      reading("period", "_s", t.period, texts.period),
      reading("positive_width", "_s", t.positiveWidth, texts.positiveWidth),
      reading("negative_width", "_s", t.negativeWidth, texts.negativeWidth),
      reading("duty_cycle", "", t.dutyCycle, texts.dutyCycle),
      reading("rise_time", "_s", t.riseTime, texts.riseTime),
      reading("rises", "", t.rises, texts.rises),
      reading("fall_time", "_s", t.fallTime, texts.fallTime),
      reading("falls", "", t.falls, texts.falls),
  };
}

// The prefix keeps two sets of the same readings apart: with "recording_" the maximum prints as
// "recording_maximum: ...", with "" as "maximum: ...". The reason follows in brackets only when
// there is no value.
void PrintReadings(const std::string& prefix, const std::vector<Reading>& readings,
                   std::ostream& out) {
  for (const Reading& r : readings) {
    out << prefix << r.name << ": " << r.text;
    if (!r.value && !r.reason.empty()) {
      out << " (" << r.reason << ")";
    }
    out << "\n";
  }
}

// {"dc_average_v": 1.5, ..., "texts": {...}, "reasons": {...}}; counts are whole numbers.
JsonObject ReadingsJson(const std::vector<Reading>& readings, JsonObject object) {
  JsonObject texts;
  JsonObject reasons;
  for (const Reading& r : readings) {
    const std::string key = std::string(r.name) + r.unit;
    // An empty unit is taken to mean a count. The duty cycle has no unit either but is not whole,
    // and the cast would cut its fraction off, turning 0.5 into 0. A new unitless reading that can
    // be fractional must be excepted here too.
    if (*r.unit == '\0' && std::string(r.name) != "duty_cycle") {
      object.Integer(
          key, r.value ? std::optional<int64_t>(static_cast<int64_t>(*r.value)) : std::nullopt);
    } else {
      object.Number(key, r.value);
    }
    texts.Text(r.name, r.text);
    // Only missing readings get a reason, so a script can take a key in "reasons" as the sign that
    // the number is absent.
    if (!r.value) {
      reasons.Text(r.name, r.reason);
    }
  }
  // The two nested objects go in last, after the numbers and after whatever fields the caller had
  // already put into object.
  object.Value("texts", texts.str());
  object.Value("reasons", reasons.str());
  return object;
}

// The whole recording's summary as info and the window give it: a recording the window's
// store holds is summed by the two passes of its summary, a longer one exactly.
bool RecordingSummary(const SampleSource& source, SelectionStatistics& whole, FileError& error) {
  const int64_t count = source.count();
  // Samples that are not in memory can only be reached through MeasureSelection, which can fail on
  // reading. The other path works on memory and returns true without touching error. The limit
  // also keeps count within the uint32_t that ComputeStatistics takes.
  if (source.InMemory() == nullptr || count > kMaxSamples) {
    return MeasureSelection(source, WholeRecording(count), whole, error);
  }
  whole = SelectionStatistics{};
  // ComputeStatistics is given only the four values to fill, so the count is set by hand; without
  // it StatisticsReadings would see 0 and call the recording empty.
  whole.count = count;
  ComputeStatistics(source.InMemory(), static_cast<uint32_t>(count), whole.maximum, whole.minimum,
                    whole.mean, whole.deviation);
  return true;
}

}  // namespace

// Everything is opened, parsed and measured before the first result is printed, so a failure
// leaves standard output empty and not half written.
int CmdMeasure(const std::vector<std::string>& args, CliIo& io) {
  ParsedArgs parsed;
  std::string error;
  const OptionSyntax syntax{{"--from", "--to"}, {}};
  if (!ParseArgs(args, syntax, parsed, error) || parsed.positional.size() != 1) {
    return UsageError("measure", error, io);
  }
  const std::string& path = parsed.positional[0];
  MeasuredRecording recording;
  std::string message;
  if (!OpenMeasuredRecording(path, recording, message)) {
    return Fail({FailureClass::kBadFile, message}, io);
  }
  // What was read of a file cut short; with --json the object says it.
  if (!recording.note.empty() && !io.json) {
    io.err << "ktv58 measure: " << path << ": " << recording.note << "\n";
  }
  const SampleSource& source = *recording.samples;
  const int64_t count = source.count();
  // Without options the selection is the whole recording, from 0 to count.
  int64_t from = 0;
  int64_t to = count;
  // Each tuple carries a pointer, so the loop writes into from and to although the tuples are
  // copies. The rounding goes inward: a time that lands at 2.4 samples becomes 3 for --from and 2
  // for --to, so the selection does not spill over the times asked for.
  for (auto [option, position, roundUp] :
       {std::tuple{"--from", &from, true}, std::tuple{"--to", &to, false}}) {
    const auto it = parsed.values.find(option);
    if (it != parsed.values.end() &&
        !ParsePositionText(it->second, recording.clock, count, roundUp, *position, error)) {
      return UsageError("measure", std::string(option) + " " + error, io);
    }
  }
  const Selection selection = SelectionBetween(from, to, count);
  SelectionStatistics statistics;
  SelectionStatistics whole;
  TimingMeasurements timing;
  FileError failure;
  // The order matters: MeasureTiming takes the selection's statistics as input, so they must be
  // computed first. The first failure stops the chain, and failure then describes that step.
  if (!MeasureSelection(source, selection, statistics, failure) ||
      !RecordingSummary(source, whole, failure) ||
      !MeasureTiming(source, recording.clock, selection, statistics, timing, failure)) {
    return Fail({FailureClass::kBadFile, FileErrorMessage(FileAccess::kRead, path, failure)}, io);
  }
  std::vector<Reading> selected = StatisticsReadings(statistics);
  // Appended after the statistics, so both output forms list voltages first and timing second.
  for (Reading& r : TimingReadings(timing)) {
    selected.push_back(std::move(r));
  }
  const std::vector<Reading> recordingReadings = StatisticsReadings(whole);
  const double rate = SampleRateHz(recording.clock);
  // These texts come from the resolved selection and not from the arguments, so the output shows
  // the range really measured, rounding included.
  const std::string start = PositionText(recording.clock, count, selection.first);
  const std::string end = PositionText(recording.clock, count, selection.last);

  if (io.json) {
    JsonObject range;
    range.Integer("first_sample", selection.first)
        .Integer("last_sample", selection.last)
        .Integer("sample_count", selection.count());
    // A clock without a fixed rate has no time axis, and dividing by its rate of 0 would give
    // infinity or NaN, so the seconds are left out. At 1000 samples per second, position 500
    // becomes 0.5 s.
    const auto seconds = [&](int64_t position) {
      return rate > 0.0 ? std::optional<double>(static_cast<double>(position) / rate)
                        : std::nullopt;
    };
    range.Number("start_s", seconds(selection.first)).Number("end_s", seconds(selection.last));
    range.Value("range_texts", JsonObject().Text("start", start).Text("end", end).str());
    JsonObject result;
    result.Text("file", path)
        .Integer("sample_count", count)
        .Number("sample_rate_hz", rate > 0.0 ? std::optional<double>(rate) : std::nullopt)
        .Text("clock", ClockText(recording.clock))
        .Text("note",
              recording.note.empty() ? std::nullopt : std::optional<std::string>(recording.note))
        .Value("selection", ReadingsJson(selected, range).str())
        .Value("recording",
               ReadingsJson(recordingReadings, JsonObject().Integer("sample_count", count)).str());
    io.out << result.str() << "\n";
  } else {
    io.out << "file: " << path << "\n"
           << "sample_count: " << FormatInt(count) << "\n"
           << "selection_first_sample: " << FormatInt(selection.first) << "\n"
           << "selection_last_sample: " << FormatInt(selection.last) << "\n"
           << "selection_sample_count: " << FormatInt(selection.count()) << "\n"
           << "selection_start: " << start << "\n"
           << "selection_end: " << end << "\n";
    // The selection's keys are printed bare and the recording's with a prefix; otherwise the same
    // five names would appear twice with different values.
    PrintReadings("", selected, io.out);
    PrintReadings("recording_", recordingReadings, io.out);
  }
  // A result lost on the way out fails in main, with the system's reason.
  return kExitSuccess;
}

}  // namespace ktv
