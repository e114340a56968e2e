/*
 * Decides whether a typed text is a number and converts it. ParseUnsignedText and ParseDecimalText
 * complete a bare leading or trailing point, have IsNumberText test the shape, and only then call
 * TextToUnsigned or TextToDouble. Those two accept more when called directly, such as leading
 * blanks and a plus sign, so the strictness depends on the check coming first. Results handed back
 * through a reference are written only when the function returns true.
 */
#include "numtext/NumericText.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace ktv {

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The range from tab to carriage return also holds line feed, vertical tab and form feed, the C
// locale's white space.
bool IsBlank(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

char UpperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Decimal exponent of the leading nonzero digit of "[-]digits[.digits]E[-]digits", used only
// to tell an overflow from an underflow once the conversion reports the value out of range.
int64_t LeadingDecimalExponent(const std::string& text) {
  std::size_t i = text.empty() || text[0] != '-' ? 0 : 1;
  const std::size_t digitsStart = i;
  while (i < text.size() && IsDigit(text[i])) {
    ++i;
  }
  const auto beforeDot = static_cast<int64_t>(i - digitsStart);
  int64_t leading = 0;
  bool found = false;
  for (std::size_t k = digitsStart; k < i && !found; ++k) {
    if (text[k] != '0') {
      found = true;
      // In "00120E3" five digits stand before the point and the first nonzero one is at index 2,
      // so this gives 2; the exponent 3 then makes 5, as in 1.2 * 10^5.
      leading = beforeDot - 1 - static_cast<int64_t>(k - digitsStart);
    }
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
  }
  for (int64_t place = -1; i < text.size() && IsDigit(text[i]); ++i, --place) {
    if (!found && text[i] != '0') {
      found = true;
      leading = place;
    }
  }
  int64_t exponent = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
      negative = text[i] == '-';
      ++i;
    }
    for (; i < text.size() && IsDigit(text[i]); ++i) {
      // Once past this bound further digits are skipped, so an exponent of any length stays below
      // 10^10 and cannot overflow.
      if (exponent < 1'000'000'000) {
        exponent = exponent * 10 + (text[i] - '0');
      }
    }
  }
  return leading + (negative ? -exponent : exponent);
}

}  // namespace

bool HasOnlyNumberChars(const std::string& text, bool allowMinus, bool allowDot) {
  for (char c : text) {
    if (IsDigit(c) || (allowMinus && c == '-') || (allowDot && c == '.')) {
      continue;
    }
    return false;
  }
  return true;
}

int CountChar(const std::string& text, char c) {
  int count = 0;
  for (char t : text) {
    if (t == c) {
      ++count;
    }
  }
  return count;
}

bool FindChar(const std::string& text, char c, std::size_t& position) {
  const std::size_t found = text.find(c);
  if (found == std::string::npos) {
    return false;
  }
  position = found;
  return true;
}

bool CountAfterLast(const std::string& text, char c, std::size_t& count) {
  const std::size_t found = text.rfind(c);
  if (found == std::string::npos) {
    return false;
  }
  count = text.size() - found - 1;
  return true;
}

bool IsNumberText(std::string text, bool allowMinus, bool allowDot) {
  if (text.empty() || !HasOnlyNumberChars(text, allowMinus, allowDot)) {
    return false;
  }
  const int minus = CountChar(text, '-');
  const int dots = CountChar(text, '.');
  if (allowMinus && minus > 0) {
    std::size_t position = 0;
    FindChar(text, '-', position);
    if (minus > 1 || position != 0) {
      return false;
    }
  }
  if (allowDot && dots > 0) {
    std::size_t position = 0;
    FindChar(text, '.', position);
    // A point needs a digit on both sides, so "-.5" fails here; ParseDecimalText gets it through
    // because NormalizeDecimalText has made it "-0.5" by then.
    if (dots > 1 || position == 0 || (position == 1 && minus > 0) || position == text.size() - 1) {
      return false;
    }
  }
  // At least one digit must remain besides signs and points, which refuses a lone "-".
  return text.size() > static_cast<std::size_t>(minus + dots);
}

// Completes "5." to "5.0", ".5" to "0.5" and "-.5" to "-0.5". It checks nothing, so the shape test
// has to follow it.
void NormalizeDecimalText(std::string& text) {
  if (!text.empty() && text.back() == '.') {
    text.push_back('0');
  }
  if (!text.empty() && text.front() == '.') {
    text.insert(text.begin(), '0');
  } else if (text.size() >= 2 && text[0] == '-' && text[1] == '.') {
    text.insert(1, 1, '0');
  }
}

bool TextToUnsigned(std::string text, uint32_t& value) {
  // The 32-bit strtoul: leading blanks, an optional sign, digits; overflow saturates to the
  // all-ones value and a minus negates modulo 2^32.
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) {
    ++i;
  }
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  constexpr uint64_t kMax = std::numeric_limits<uint32_t>::max();
  uint64_t result = 0;
  bool overflow = false;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    result = result * 10 + static_cast<uint64_t>(text[i] - '0');
    // Holding the result at the maximum keeps the next multiplication within 64 bits however many
    // digits follow.
    if (result > kMax) {
      overflow = true;
      result = kMax;
    }
  }
  uint32_t converted = overflow ? static_cast<uint32_t>(kMax) : static_cast<uint32_t>(result);
  if (negative && !overflow) {
    converted = static_cast<uint32_t>(0u - converted);
  }
  // The all-ones value doubles as the overflow mark, so 4294967295 itself is refused and
  // 4294967294 is the largest result. A direct call with "-1" negates to the same value and fails
  // too, while "-5" gives 4294967291.
  if (converted == kMax) {
    return false;
  }
  value = converted;
  return true;
}

bool TextToDouble(std::string text, double& value) {
  std::size_t begin = 0;
  while (begin < text.size() && IsBlank(text[begin])) {
    ++begin;
  }
  // std::from_chars takes no leading plus sign, so it is stepped over here.
  if (begin < text.size() && text[begin] == '+') {
    ++begin;
  }
  // std::from_chars knows only E as the exponent mark.
  for (std::size_t i = begin; i < text.size(); ++i) {
    if (text[i] == 'D' || text[i] == 'd') {
      text[i] = 'E';
    }
  }
  if (begin == text.size()) {
    return false;
  }
  const char* first = text.data() + begin;
  const char* last = text.data() + text.size();
  double converted = 0.0;
  const auto [end, error] = std::from_chars(first, last, converted, std::chars_format::general);
  // Text left over after the number, as in "1.5x", makes the whole text fail.
  if (end != last) {
    return false;
  }
  // This error covers both ends of the range. "1E400" has leading exponent 400 and is refused;
  // "-1E-400" has -400 and becomes zero with its sign kept.
  if (error == std::errc::result_out_of_range) {
    const std::string number(first, last);
    if (LeadingDecimalExponent(number) > 0) {
      return false;
    }
    converted = number[0] == '-' ? -0.0 : 0.0;
  } else if (error != std::errc()) {
    return false;
  }
  // std::from_chars also reads the word "inf" as a number.
  if (std::isinf(converted)) {
    return false;
  }
  value = converted;
  return true;
}

bool ParseUnsignedText(std::string text, uint32_t& value) {
  NormalizeDecimalText(text);
  if (!IsNumberText(text, false, false)) {
    return false;
  }
  return TextToUnsigned(text, value);
}

bool ParseDecimalText(std::string text, double& value) {
  for (char& c : text) {
    c = UpperAscii(c);
  }
  std::size_t separator = 0;
  char marker = 0;
  // E is looked for before D. In "1D5E3" the mantissa is then "1D5", which the shape test refuses,
  // so two marks never pass.
  if (FindChar(text, 'E', separator)) {
    marker = 'E';
  } else if (FindChar(text, 'D', separator)) {
    marker = 'D';
  }
  if (marker != 0) {
    std::string mantissa = text.substr(0, separator);
    const std::string exponent = text.substr(separator + 1);
    NormalizeDecimalText(mantissa);
    // The exponent may carry a minus but no plus and no point, and may not be empty: "1E-3"
    // passes, "1E+1" and "1E" do not.
    if (!IsNumberText(mantissa, true, true) || !IsNumberText(exponent, true, false)) {
      return false;
    }
    text = mantissa + marker + exponent;
  } else {
    NormalizeDecimalText(text);
    if (!IsNumberText(text, true, true)) {
      return false;
    }
  }
  return TextToDouble(text, value);
}

bool IsDecimalTextChar(char c) {
  const char upper = UpperAscii(c);
  return (c >= '0' && c <= '9') || c == '-' || c == '.' || upper == 'E' || upper == 'D';
}

}  // namespace ktv
