/*
 * Translates clock names, trigger names and voltages from the command line into settings, and
 * writes the name lists and refusals for error messages. Names are looked up as an index, negative
 * when unknown, and the output is set only when the name was found.
 */
#include "cli/OptionValues.h"

#include "files/SettingsText.h"
#include "numtext/NumericText.h"

namespace ktv {

namespace {

std::string Items(const char* (*item)(int), int count) {
  std::string names;
  for (int i = 0; i < count; ++i) {
    if (i != 0) {
      names += ' ';
    }
    names += item(i);
  }
  return names;
}

// "V" or "v"; "mV", "mv" (but not "MV", a megavolt).
bool EndsWithUnit(const std::string& text, bool milli) {
  const std::size_t length = milli ? 2 : 1;
  // A unit with no number before it does not count; this also keeps the look at the second-last
  // character within the text.
  if (text.size() <= length) {
    return false;
  }
  const char v = text.back();
  return (v == 'V' || v == 'v') && (!milli || text[text.size() - 2] == 'm');
}

}  // namespace

bool ParseClockName(const std::string& text, int32_t& clockDivider) {
  const int index = FindClockItem(text);
  if (index < 0) {
    return false;
  }
  clockDivider = ClockDividerFromIndex(index);
  return true;
}

bool ParseTriggerName(const std::string& text, uint8_t& triggerMode) {
  const int index = FindTriggerItem(text);
  if (index < 0) {
    return false;
  }
  // Trigger modes count from 1, the items from 0.
  triggerMode = static_cast<uint8_t>(index + 1);
  return true;
}

bool ParseVoltsText(const std::string& text, double& volts) {
  std::string number = text;
  bool milli = false;
  // Millivolts are tested first, because "5mV" also ends in V and would be left as "5m".
  if (EndsWithUnit(number, true)) {
    milli = true;
    number.resize(number.size() - 2);
  } else if (EndsWithUnit(number, false)) {
    number.resize(number.size() - 1);
  }
  if (milli) {
    // Millivolts move the decimal point in the text, so one conversion rounds once.
    std::size_t mark = number.find_first_of("eEdD");
    if (mark == std::string::npos) {
      number += "E-3";
    } else {
      uint32_t exponent = 0;
      std::string digits = number.substr(mark + 1);
      const bool negative = !digits.empty() && digits[0] == '-';
      if (negative) {
        digits.erase(0, 1);
      }
      if (!ParseUnsignedText(digits, exponent) || exponent > 100000) {
        return false;
      }
      // Signed 64 bits, since negating the uint32_t itself would wrap; exponent 0 becomes -3.
      const int64_t shifted = (negative ? -int64_t{exponent} : int64_t{exponent}) - 3;
      number = number.substr(0, mark + 1) + std::to_string(shifted);
    }
  }
  return ParseDecimalText(number, volts);
}

std::string ClockNames() {
  return Items(ClockItemText, kClockItemCount);
}

std::string TriggerNames() {
  return Items(TriggerItemText, kTriggerItemCount);
}

// The accepted forms come from the caller and follow the refused text in quotes.
std::string RefusedValue(const std::string& option, const std::string& text,
                         const std::string& accepted) {
  return "invalid " + option + " '" + text + "': " + accepted;
}

}  // namespace ktv
