/*
 * Turns a typed duration or sample count into a positive 64-bit integer using integer arithmetic
 * alone. ParseDurationText splits the text into number and unit, has IsNumberText check the
 * number's shape, converts the digits before and after the point separately with DigitsToValue and
 * joins them in nanoseconds. ParseCountText needs only the digit conversion. Both write their
 * result only on success, so a refused text leaves the caller's value as it was.
 */
#include "numtext/DurationText.h"

#include <string_view>

#include "numtext/NumericText.h"

namespace ktv {

namespace {

struct Unit {
  std::string_view name;
  int64_t nanoseconds;
};

constexpr Unit kUnits[] = {
    {"ms", 1'000'000},        {"s", 1'000'000'000},      {"min", 60'000'000'000},
    {"h", 3'600'000'000'000}, {"d", 86'400'000'000'000},
};

// Digits only, value at most `limit`; no conversion routine sees the text.
bool DigitsToValue(std::string_view digits, unsigned __int128 limit, unsigned __int128& value) {
  value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') {
      return false;
    }
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > limit) {
      return false;
    }
  }
  // An empty text runs no loop step and must fail here, or it would pass as 0.
  return !digits.empty();
}

}  // namespace

bool ParseDurationText(const std::string& text, int64_t& nanoseconds) {
  std::size_t numberEnd = 0;
  while (numberEnd < text.size() &&
         ((text[numberEnd] >= '0' && text[numberEnd] <= '9') || text[numberEnd] == '.')) {
    ++numberEnd;
  }
  const std::string number = text.substr(0, numberEnd);
  const std::string_view unitText = std::string_view(text).substr(numberEnd);
  // No unit text means seconds. A unit text that matches no entry leaves 0, which is refused
  // below; "1.5 h" fails this way because its unit text is " h".
  int64_t unitNs = 1'000'000'000;
  if (!unitText.empty()) {
    unitNs = 0;
    for (const Unit& unit : kUnits) {
      if (unitText == unit.name) {
        unitNs = unit.nanoseconds;
      }
    }
  }
  if (unitNs == 0 || !IsNumberText(number, false, true)) {
    return false;
  }
  const std::size_t dot = number.find('.');
  const std::string_view whole = std::string_view(number).substr(0, dot);
  const std::string_view fraction =
      dot == std::string::npos ? std::string_view() : std::string_view(number).substr(dot + 1);
  // 10^36 still leaves room in the arithmetic below; no unit here needs more digits.
  if (fraction.size() > 36) {
    return false;
  }
  constexpr auto kLimit = static_cast<unsigned __int128>(INT64_MAX);
  unsigned __int128 wholeValue = 0;
  unsigned __int128 fractionValue = 0;
  if (!DigitsToValue(whole, kLimit, wholeValue) ||
      (!fraction.empty() &&
       !DigitsToValue(fraction, ~static_cast<unsigned __int128>(0) / 10, fractionValue))) {
    return false;
  }
  unsigned __int128 scale = 1;
  for (std::size_t i = 0; i < fraction.size(); ++i) {
    scale *= 10;
  }
  const auto unit = static_cast<unsigned __int128>(unitNs);
  // At most 2^63 times a day's nanoseconds (below 2^47), so 128 bits hold it and the range test at
  // the end sees the true total.
  const unsigned __int128 wholeNs = wholeValue * unit;
  unsigned __int128 fractionNs = 0;
  if (fractionValue != 0) {
    // fraction * unit / scale must be whole: reduce by the common factor of unit and scale
    // first, so the product stays small.
    unsigned __int128 a = unit;
    unsigned __int128 b = scale;
    while (b != 0) {
      const unsigned __int128 t = a % b;
      a = b;
      b = t;
    }
    // For "1.5h" the common factor is 10, so the reduced scale is 1 and the fraction gives 5 *
    // 360'000'000'000 ns. For "0.0000001ms" the reduced scale is 10 and 1 % 10 is not 0: a tenth
    // of a nanosecond is refused.
    const unsigned __int128 reducedScale = scale / a;
    if (fractionValue % reducedScale != 0) {
      return false;
    }
    fractionNs = fractionValue / reducedScale * (unit / a);
  }
  const unsigned __int128 total = wholeNs + fractionNs;
  if (total == 0 || total > kLimit) {
    return false;
  }
  nanoseconds = static_cast<int64_t>(total);
  return true;
}

bool ParseCountText(const std::string& text, int64_t& value) {
  unsigned __int128 parsed = 0;
  if (!DigitsToValue(text, static_cast<unsigned __int128>(INT64_MAX), parsed) || parsed == 0) {
    return false;
  }
  value = static_cast<int64_t>(parsed);
  return true;
}

}  // namespace ktv
