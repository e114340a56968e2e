/*
 * Turns integers, times and doubles into text with std::to_chars and string edits, so the process
 * locale has no part in it. Times take two steps: TimeUnitOf picks nS, uS, mS or S from a
 * duration, and FormatTimeIn moves the decimal point through FormatScaledInteger. The duration
 * that picks the unit may differ from the time shown, which keeps a cursor in its recording's
 * unit.
 */
#include "numtext/NumberFormat.h"

#include <charconv>
#include <vector>

#include "numtext/NumericText.h"

namespace ktv {

namespace {

constexpr const char* kTimeUnits[] = {"nS", "uS", "mS", "S"};

// The result is both the index into kTimeUnits and the power of 1000 to divide by: 999 gives 0,
// 1000 gives 1.
uint32_t TimeUnitOf(int64_t totalNs) {
  if (totalNs < 1000) {
    return 0;
  }
  if (totalNs < 1'000'000) {
    return 1;
  }
  return totalNs < 1'000'000'000 ? 2 : 3;
}

std::string FormatTimeIn(int64_t timeNs, uint32_t unit) {
  std::string number;
  FormatScaledInteger(timeNs, number, unit);
  return number + " " + kTimeUnits[unit];
}

}  // namespace

bool IntegerToText(int64_t value, std::string& text) {
  // The longest value, INT64_MIN, takes 20 characters.
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (result.ec != std::errc()) {
    return false;
  }
  text.assign(buffer, result.ptr);
  return true;
}

bool FormatScaledInteger(int64_t value, std::string& text, uint32_t unit) {
  if (unit > 3) {
    text.clear();
    return false;
  }
  if (!IntegerToText(value, text)) {
    return false;
  }
  // The sign is set aside so that the padding below counts digits only.
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) {
    text.erase(0, 1);
  }
  const std::size_t places = 3 * unit;
  if (places > 0) {
    // Pads so that one digit stays before the point: 5 in unit 1 becomes "0005", then "0.005".
    if (text.size() <= places) {
      text.insert(0, places + 1 - text.size(), '0');
    }
    text.insert(text.size() - places, 1, '.');
    // The point stops this loop, so zeros of the whole part stay: 200000000 in unit 2 goes from
    // "200.000000" to "200." and then "200".
    while (text.back() == '0') {
      text.pop_back();
    }
    if (text.back() == '.') {
      text.pop_back();
    }
  }
  if (negative) {
    text.insert(0, 1, '-');
  }
  return true;
}

std::string FormatTotalTime(int32_t clockDivider, uint32_t count) {
  if (clockDivider < 0) {
    return std::string();
  }
  const int64_t total = SampleClockDurationNs(SampleClock{clockDivider, 0}, count);
  return FormatTimeIn(total, TimeUnitOf(total));
}

std::string FormatLongTotalTime(const SampleClock& clock, uint64_t count) {
  if (clock.isEdge()) {
    return std::string();
  }
  const unsigned __int128 total = SampleClockExactNs(clock, count);
  if (total <= static_cast<unsigned __int128>(INT64_MAX)) {
    const auto ns = static_cast<int64_t>(total);
    return FormatTimeIn(ns, TimeUnitOf(ns));
  }
  // Past 2^63 ns (292 years) the 64-bit path cannot hold it: whole seconds and the rest.
  std::string text = std::to_string(static_cast<uint64_t>(total / 1'000'000'000u));
  std::string rest = std::to_string(static_cast<uint32_t>(total % 1'000'000'000u));
  if (rest != "0") {
    // The leading zeros count: a rest of 5000000 ns is padded to "005000000" and trimmed to "005".
    rest.insert(0, 9 - rest.size(), '0');
    rest.erase(rest.find_last_not_of('0') + 1);
    text += "." + rest;
  }
  return text + " S";
}

std::string FormatCursorTime(int32_t clockDivider, int32_t sampleCount, int64_t timeNs) {
  return FormatCursorTime(SampleClock{clockDivider, 0}, static_cast<uint32_t>(sampleCount), timeNs);
}

// The recording's length picks the unit, not the time itself: 1500 ns in a recording of 200 ms
// reads "0.0015 mS".
std::string FormatCursorTime(const SampleClock& clock, uint64_t sampleCount, int64_t timeNs) {
  return FormatTimeIn(timeNs, TimeUnitOf(SampleClockDurationNs(clock, sampleCount)));
}

std::string FormatTimeInUnitOf(int64_t totalNs, int64_t timeNs) {
  return FormatTimeIn(timeNs, TimeUnitOf(totalNs));
}

std::string FormatFixed(double value, int decimals) {
  // printf reads a negative precision as none given.
  const int precision = decimals < 0 ? 6 : decimals;
  // Room for the sign, up to 309 integer digits and the point besides the decimals.
  std::vector<char> buffer(static_cast<std::size_t>(precision) + 320);
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                    std::chars_format::fixed, precision);
  return std::string(buffer.data(), result.ptr);
}

std::string FormatInt(int64_t value) {
  std::string text;
  IntegerToText(value, text);
  return text;
}

std::string FormatShortest(double value) {
  char text[40];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

}  // namespace ktv
