#include "numtext/DurationText.h"

#include <string_view>

#include "numtext/NumericText.h"

namespace ktv {

namespace {

struct Unit {
  std::string_view name;
  int64_t nanoseconds;
  int rank;  // parts come in falling rank; "m" and "min" are one unit
};

constexpr Unit kUnits[] = {
    {"d", 86'400'000'000'000, 4}, {"h", 3'600'000'000'000, 3}, {"min", 60'000'000'000, 2},
    {"m", 60'000'000'000, 2},     {"s", 1'000'000'000, 1},     {"ms", 1'000'000, 0},
};

constexpr auto kLimit = static_cast<unsigned __int128>(INT64_MAX);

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

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// One number of `unitNs` nanoseconds each, exactly; false past kLimit or for a fraction of
// a nanosecond. ".5" is 0.5 and "5." is 5, as sleep reads them; "." alone is no number.
bool PartToNs(std::string_view part, int64_t unitNs, unsigned __int128& ns) {
  std::string text(part);
  if (text.find_first_of("0123456789") == std::string::npos) {
    return false;
  }
  NormalizeDecimalText(text);
  if (!IsNumberText(text, false, true)) {
    return false;
  }
  const std::string_view number(text);
  const std::size_t dot = number.find('.');
  const std::string_view whole = number.substr(0, dot);
  const std::string_view fraction =
      dot == std::string_view::npos ? std::string_view() : number.substr(dot + 1);
  // 10^36 still leaves room in the arithmetic below; no unit here needs more digits.
  if (fraction.size() > 36) {
    return false;
  }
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
    const unsigned __int128 reducedScale = scale / a;
    if (fractionValue % reducedScale != 0) {
      return false;
    }
    fractionNs = fractionValue / reducedScale * (unit / a);
  }
  ns = wholeValue * unit + fractionNs;
  return ns <= kLimit;
}

bool ParseParts(const std::string& text, bool zeroAllowed, int64_t& nanoseconds) {
  const std::string_view rest(text);
  unsigned __int128 total = 0;
  int lastRank = 5;
  std::size_t at = 0;
  while (at < rest.size() || at == 0) {
    std::size_t numberEnd = at;
    while (numberEnd < rest.size() && (IsDigit(rest[numberEnd]) || rest[numberEnd] == '.')) {
      ++numberEnd;
    }
    std::size_t unitEnd = numberEnd;
    while (unitEnd < rest.size() && !IsDigit(rest[unitEnd]) && rest[unitEnd] != '.') {
      ++unitEnd;
    }
    const std::string_view unitText = rest.substr(numberEnd, unitEnd - numberEnd);
    const Unit* unit = nullptr;
    for (const Unit& candidate : kUnits) {
      if (unitText == candidate.name) {
        unit = &candidate;
      }
    }
    // A bare number is seconds, and only as the whole text.
    const bool bare = unitText.empty() && at == 0 && numberEnd == rest.size();
    const int64_t unitNs = bare ? 1'000'000'000 : unit != nullptr ? unit->nanoseconds : 0;
    const int rank = unit != nullptr ? unit->rank : -1;
    unsigned __int128 ns = 0;
    if (unitNs == 0 || (!bare && rank >= lastRank) ||
        !PartToNs(rest.substr(at, numberEnd - at), unitNs, ns)) {
      return false;
    }
    lastRank = rank;
    total += ns;
    if (total > kLimit) {
      return false;
    }
    at = unitEnd;
  }
  if (total == 0 && !zeroAllowed) {
    return false;
  }
  nanoseconds = static_cast<int64_t>(total);
  return true;
}

}  // namespace

bool ParseDurationText(const std::string& text, int64_t& nanoseconds) {
  return ParseParts(text, false, nanoseconds);
}

bool ParseTimeText(const std::string& text, int64_t& nanoseconds) {
  return ParseParts(text, true, nanoseconds);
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
