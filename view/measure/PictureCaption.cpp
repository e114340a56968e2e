/*
 * Builds the caption from top to bottom, so a read error can end it partway with the earlier lines
 * still in the vector. Both cursors get their text from one shared lambda, and the differences
 * between them follow B on its line. What is measured afterwards spans A to B, or the whole
 * recording without B. A finished caption has four lines without B and five with it, or just the
 * file name when there are no samples.
 */
#include "view/measure/PictureCaption.h"

#include "view/CursorReadout.h"
#include "view/measure/CursorPair.h"
#include "view/measure/MeasureText.h"
#include "view/measure/SelectionStatistics.h"
#include "view/measure/Timing.h"

namespace ktv {

namespace {

// "Name text" pairs two spaces apart.
std::string Joined(std::initializer_list<std::pair<const char*, std::string>> parts) {
  std::string line;
  for (const auto& [name, text] : parts) {
    // The separator depends on what the line already holds, so the first pair gets none: {"A",
    // "1"} and {"B", "2"} give "A 1  B 2".
    line += (line.empty() ? "" : "  ") + std::string(name) + " " + text;
  }
  return line;
}

}  // namespace

bool MakeCaptionLines(const std::string& fileName, const SampleSource& source,
                      const SampleIndex* index, const SampleClock& clock, int64_t count, int64_t a,
                      std::optional<int64_t> b, std::vector<std::string>& lines, FileError& error) {
  lines.clear();
  lines.push_back(fileName);
  // Returning here also keeps the casts of count to unsigned below from turning a negative count
  // into a huge one.
  if (count <= 0) {
    return true;
  }
  const auto cursorText = [&](int64_t position, std::string& text) {
    std::string time;
    std::string volts;
    // The voltage comes first because its failure ends the caption, while a time that can't be
    // given only falls back to the sample number, as in "sample 1200".
    if (!CursorVoltageText(source, static_cast<uint64_t>(count), static_cast<uint64_t>(position),
                           volts, error)) {
      return false;
    }
    text =
        CursorTimeText(clock, static_cast<uint64_t>(count), static_cast<uint64_t>(position), time)
            ? time + "  " + volts
            : "sample " + std::to_string(position) + "  " + volts;
    return true;
  };
  std::string cursor;
  if (!cursorText(a, cursor)) {
    return false;
  }
  lines.push_back("Cursor " + cursor);
  if (b) {
    std::string cursorB;
    CursorPair pair;
    if (!cursorText(*b, cursorB) || !MeasureCursorPair(source, a, *b, pair, error)) {
      return false;
    }
    const CursorPairTexts texts = MakeCursorPairTexts(pair, clock, count);
    lines.push_back("B " + cursorB + "  " +
                    Joined({{"\u0394t", texts.deltaTime},
                            {"\u0394V", texts.deltaVoltage},
                            {"1/\u0394t", texts.inverseDeltaTime},
                            {"Samples A\u2013B", texts.samples}}));
  }
  const Selection selection = b ? SelectionBetween(a, *b, count) : WholeRecording(count);
  SelectionStatistics statistics;
  TimingMeasurements timing;
  // The order matters: timing is handed the statistics MeasureSelection has just filled, and is
  // skipped when that fails.
  if (!MeasureSelection(source, index, selection, statistics, error) ||
      !MeasureTiming(source, clock, selection, statistics, timing, error)) {
    return false;
  }
  const SummaryTexts summary = SelectionTexts(statistics);
  lines.push_back(std::string(b ? "Selection A\u2013B: " : "Recording: ") +
                  Joined({{"DC [Average]", summary.dcAverage},
                          {"AC [rms]", summary.acRms},
                          {"Maximum", summary.maximum},
                          {"Minimum", summary.minimum},
                          {"Peak to Peak", summary.peakToPeak}}));
  const TimingTexts t = MakeTimingTexts(timing);
  lines.push_back(Joined({{"Frequency", t.frequency},
                          {"Period", t.period},
                          {"+Width", t.positiveWidth},
                          {"Duty Cycle", t.dutyCycle},
                          {"Rise Time", t.riseTime},
                          {"Fall Time", t.fallTime}}));
  return true;
}

}  // namespace ktv
