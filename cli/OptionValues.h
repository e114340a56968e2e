#pragma once

// The values the tool's options take, each refused with a reason that names what is
// accepted: clock and trigger names in any letter case, volts with or without a unit,
// output formats.

#include <cstdint>
#include <string>

namespace ktv {

// The clock list's texts: 50kHz ... 1Hz, Edge-On, Edge-Off, in any letter case.
bool ParseClockName(const std::string& text, int32_t& clockDivider);
// The trigger list's texts: Level-H ... Edge-Off, in any letter case; gives the mode 1..6.
bool ParseTriggerName(const std::string& text, uint8_t& triggerMode);
// The threshold field's syntax (ParseDecimalText), then optionally V or mV in any case:
// "1", "1V", "-250mV", "1.5e-3V". Exact: "-250mV" is the double nearest -0.25.
bool ParseVoltsText(const std::string& text, double& volts);

// "50kHz 25kHz ... Edge-Off", as help and messages list them.
std::string ClockNames();
// "Level-H Level-L Slope-Rising Slope-Falling Edge-On Edge-Off".
std::string TriggerNames();

// The modes compared with a threshold (levels and slopes); the edge triggers watch the flag.
inline bool TriggerTakesThreshold(uint8_t triggerMode) {
  return triggerMode >= 1 && triggerMode <= 4;
}

// "invalid --clock '3kHz': one of ..." for the usage error of a refused value.
std::string RefusedValue(const std::string& option, const std::string& text,
                         const std::string& accepted);

}  // namespace ktv
