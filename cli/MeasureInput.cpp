/*
 * Opens a recording for measuring and converts between cursor positions and the texts that name
 * them. Both directions use the recording's SampleClock, and an edge clock has no times, so there
 * only whole sample numbers are accepted.
 */
#include "cli/MeasureInput.h"

#include <algorithm>
#include <vector>

#include "files/RecordingFile.h"
#include "numtext/DurationText.h"
#include "numtext/NumberFormat.h"
#include "view/measure/MeasureText.h"

namespace ktv {

namespace {

// False for an empty text, and for a sign or a point, which leaves such texts to the time branch.
bool AllDigits(const std::string& text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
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
  // The info and note are read before the move, which leaves opened null. On failure the caller's
  // recording is untouched.
  recording.info = opened->info();
  recording.clock = recording.info.clock();
  recording.note = opened->note();
  recording.samples = std::move(opened);
  return true;
}

bool ParsePositionText(const std::string& text, const SampleClock& clock, int64_t sampleCount,
                       bool roundUp, int64_t& position, std::string& reason) {
  if (AllDigits(text)) {
    // Any 18 digits fit an int64_t, so testing the length first keeps stoll from throwing.
    if (text.size() > 18 || std::stoll(text) > sampleCount) {
      reason = "'" + text + "' lies beyond the recording's " + FormatInt(sampleCount) + " samples";
      return false;
    }
    position = std::stoll(text);
    return true;
  }
  // A number without its unit is seconds to ParseTimeText, but here a bare number
  // ("5", "5.") names a sample: a time must say its unit.
  const bool hasUnit = !text.empty() && text.find_last_of("0123456789.") != text.size() - 1;
  int64_t ns = 0;
  if (!hasUnit || !ParseTimeText(text, ns)) {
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
  // With a divider, one sample lasts clockDivider * 20000 ns, so the time is divided by that;
  // otherwise ns * rate is divided by 1e9.
  const __int128 per = clock.clockDivider >= 1 ? static_cast<__int128>(clock.clockDivider) * 20000
                                               : static_cast<__int128>(1'000'000'000);
  // With divider 5 a sample lasts 100000 ns, so 250000 ns gives 3 when rounding up and 2 when
  // rounding down.
  const __int128 samples = roundUp ? (scaled + per - 1) / per : scaled / per;
  // Compared in 128 bits, before the cast, so a huge time is refused instead of wrapping.
  if (samples > sampleCount) {
    const int64_t totalNs = PositionTimeNs(clock, sampleCount);
    reason = "'" + text + "' lies beyond the recording's end (" +
             FormatTimeInUnitOf(totalNs, totalNs) + ")";
    return false;
  }
  position = static_cast<int64_t>(samples);
  return true;
}

// The recording's duration picks the unit, and the position supplies the value.
std::string PositionText(const SampleClock& clock, int64_t sampleCount, int64_t position) {
  return clock.isEdge() ? std::string(kNotMeasured)
                        : FormatTimeInUnitOf(PositionTimeNs(clock, sampleCount),
                                             PositionTimeNs(clock, position));
}

}  // namespace ktv
