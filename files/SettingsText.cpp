/*
 * Turns clock dividers and trigger modes into the names people read, and names back into list
 * positions. Two constant tables hold the names; the functions index them after a range check, or
 * search them from the start. A number that no table holds still gets a readable text, while a
 * name or divider that is not found gives -1. No state is kept, so calls may come in any order.
 */
#include "files/SettingsText.h"

#include <algorithm>
#include <cmath>

#include "numtext/NumberFormat.h"

namespace ktv {

namespace {

struct ClockItem {
  const char* text;
  int32_t divider;
};

// A row's position is its list index, so moving a row changes what an index means. For the
// frequency items, divider times frequency is 50 kHz: 20 times 2.5 kHz. Dividers must stay unique,
// since ClockIndexFromDivider returns the first match.
constexpr ClockItem kClockItems[kClockItemCount] = {
    {"50kHz", 1},    {"25kHz", 2},     {"10kHz", 5},   {"5kHz", 10},     {"2.5kHz", 20},
    {"1kHz", 50},    {"500Hz", 100},   {"250Hz", 200}, {"100Hz", 500},   {"50Hz", 1000},
    {"25Hz", 2000},  {"10Hz", 5000},   {"5Hz", 10000}, {"2.5Hz", 20000}, {"1Hz", 50000},
    {"Edge-On", -1}, {"Edge-Off", -2},
};

// Position i names mode i + 1, so mode 3 is "Slope-Rising". The threshold modes must stay the
// first four, because kLastThresholdMode tests by number.
constexpr const char* kTriggerItems[kTriggerItemCount] = {
    "Level-H", "Level-L", "Slope-Rising", "Slope-Falling", "Edge-On", "Edge-Off",
};

// Modes 1 to 4 compare with the threshold; the edge triggers watch the flag.
constexpr int kLastThresholdMode = 4;

// "5.08", "−5.08"; a value that rounds to zero has no sign.
std::string RangeVolts(double volts) {
  // The sign is chosen after rounding: -0.004 gives "0.00" without a minus, while -5.084 gives
  // "5.08" and gets one.
  const std::string digits = FormatFixed(std::fabs(volts), 2);
  return volts < 0.0 && digits != "0.00" ? "\u2212" + digits : digits;
}

}  // namespace

// ASCII letters only: the names hold nothing else, and no locale may change a match.
bool SameIgnoringCase(std::string_view text, std::string_view item) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  // The sizes must be compared first: std::equal takes its length from text alone and would read
  // past the end of a shorter item.
  return text.size() == item.size() &&
         std::equal(text.begin(), text.end(), item.begin(),
                    [&](char a, char b) { return lower(a) == lower(b); });
}

const char* ClockItemText(int index) {
  return index >= 0 && index < kClockItemCount ? kClockItems[index].text : "";
}

int32_t ClockDividerFromIndex(int index) {
  return index >= 0 && index < kClockItemCount ? kClockItems[index].divider : 1;
}

int ClockIndexFromDivider(int32_t clockDivider) {
  for (int i = 0; i < kClockItemCount; ++i) {
    if (kClockItems[i].divider == clockDivider) {
      return i;
    }
  }
  return -1;
}

std::string ClockText(int32_t clockDivider) {
  const int index = ClockIndexFromDivider(clockDivider);
  return index >= 0 ? kClockItems[index].text : "divider " + FormatInt(clockDivider);
}

std::string ClockText(const SampleClock& clock) {
  return clock.clockDivider == 0 ? FormatInt(clock.rateHz) + "Hz" : ClockText(clock.clockDivider);
}

int FindClockItem(std::string_view text) {
  for (int i = 0; i < kClockItemCount; ++i) {
    if (SameIgnoringCase(text, kClockItems[i].text)) {
      return i;
    }
  }
  return -1;
}

const char* TriggerItemText(int index) {
  return index >= 0 && index < kTriggerItemCount ? kTriggerItems[index] : "";
}

int FindTriggerItem(std::string_view text) {
  for (int i = 0; i < kTriggerItemCount; ++i) {
    if (SameIgnoringCase(text, kTriggerItems[i])) {
      return i;
    }
  }
  return -1;
}

std::string TriggerText(int triggerMode) {
  if (triggerMode == 0) {
    return "None";
  }
  if (triggerMode >= 1 && triggerMode <= kTriggerItemCount) {
    return kTriggerItems[triggerMode - 1];
  }
  return "mode " + FormatInt(triggerMode);
}

std::string TriggerWaitText(int triggerMode, double threshold, bool signalSeen, double lowest,
                            double highest) {
  std::string text = "waiting for " + TriggerText(triggerMode);
  if (triggerMode >= 1 && triggerMode <= kLastThresholdMode) {
    text += " at " + FormatFixed(threshold, 5) + " V";
  }
  if (signalSeen) {
    text += "; signal so far " + VoltRangeText(lowest, highest);
  }
  return text;
}

std::string VoltRangeText(double lowest, double highest) {
  return RangeVolts(lowest) + " \u2026 " + RangeVolts(highest) + " V";
}

}  // namespace ktv
