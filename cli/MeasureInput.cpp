#include "cli/MeasureInput.h"

#include <algorithm>
#include <vector>

#include "files/RecordingFile.h"
#include "numtext/DurationText.h"
#include "numtext/NumberFormat.h"
#include "view/measure/MeasureText.h"

namespace ktv {

namespace {

bool AllDigits(const std::string& text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "0s", "0.0ms": a time of zero, which a duration may not be.
bool IsZeroTime(const std::string& text) {
  const std::size_t unit = text.find_first_not_of("0.");
  if (unit == std::string::npos || (text[unit] >= '0' && text[unit] <= '9')) {
    return false;
  }
  const std::string number = text.substr(0, unit);
  const bool zero = number == "0" || (number.size() > 2 && number.starts_with("0.") &&
                                      number.find('.', 2) == std::string::npos);
  std::string one(1, '1');
  one.append(text, unit);
  int64_t ignored = 0;
  return zero && ParseDurationText(one, ignored);
}

}  // namespace

bool OpenMeasuredRecording(const std::string& path, MeasuredRecording& recording,
                           std::string& message) {
  FileError error;
  std::unique_ptr<RecordingFile> opened = OpenRecordingFile(path, error);
  if (!opened) {
    message = FileErrorMessage(FileAccess::kRead, path, error);
    return false;
  }
  recording.info = opened->info();
  recording.clock = recording.info.clock();
  recording.note = opened->note();
  recording.samples = std::move(opened);
  return true;
}

bool ParsePositionText(const std::string& text, const SampleClock& clock, int64_t sampleCount,
                       bool roundUp, int64_t& position, std::string& reason) {
  if (AllDigits(text)) {
    if (text.size() > 18 || std::stoll(text) > sampleCount) {
      reason = "'" + text + "' lies beyond the recording's " + FormatInt(sampleCount) + " samples";
      return false;
    }
    position = std::stoll(text);
    return true;
  }
  // A number without its unit is seconds to ParseDurationText, but here a bare number
  // names a sample: a time must say its unit.
  const bool hasUnit = !text.empty() && (text.back() < '0' || text.back() > '9');
  int64_t ns = 0;
  if (!hasUnit || (!IsZeroTime(text) && !ParseDurationText(text, ns))) {
    reason = "'" + text +
             "' is neither a sample position (a whole number) nor a time with its unit (" +
             kDurationForms + ")";
    return false;
  }
  if (clock.isEdge()) {
    reason = "an edge-clocked recording has no time axis: give '" + text + "' as a sample position";
    return false;
  }
  // The samples within ns: ns * rate / 1e9, rounded the way the end asks, in 128 bits.
  const __int128 scaled = clock.clockDivider >= 1 ? static_cast<__int128>(ns)
                                                  : static_cast<__int128>(ns) * clock.rateHz;
  const __int128 per = clock.clockDivider >= 1 ? static_cast<__int128>(clock.clockDivider) * 20000
                                               : static_cast<__int128>(1'000'000'000);
  const __int128 samples = roundUp ? (scaled + per - 1) / per : scaled / per;
  if (samples > sampleCount) {
    const int64_t totalNs = PositionTimeNs(clock, sampleCount);
    reason = "'" + text + "' lies beyond the recording's end (" +
             FormatTimeInUnitOf(totalNs, totalNs) + ")";
    return false;
  }
  position = static_cast<int64_t>(samples);
  return true;
}

std::string PositionText(const SampleClock& clock, int64_t sampleCount, int64_t position) {
  return clock.isEdge() ? std::string(kNotMeasured)
                        : FormatTimeInUnitOf(PositionTimeNs(clock, sampleCount),
                                             PositionTimeNs(clock, position));
}

}  // namespace ktv
