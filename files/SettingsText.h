#pragma once

// The texts of the clock and trigger lists, shared by the window, the title line and the
// command-line tool.

#include <cstdint>
#include <string>
#include <string_view>

#include "numtext/SampleClock.h"

namespace ktv {

inline constexpr int kClockItemCount = 17;
inline constexpr int kTriggerItemCount = 6;

// The two texts are the same in any ASCII letter case, whatever the locale: how the tool
// reads the names it lists (clocks, triggers, line endings).
bool SameIgnoringCase(std::string_view text, std::string_view item);

// The clock list item of `index`; the empty text outside 0..16.
const char* ClockItemText(int index);
// The divider of clock list `index`; 1 for any index outside the list (none selected too).
int32_t ClockDividerFromIndex(int index);
// The clock list index offering `clockDivider`, or -1 when the list has none.
int ClockIndexFromDivider(int32_t clockDivider);
// "50kHz" ... "1Hz", "Edge-On", "Edge-Off", or "divider <n>" for one the list does not offer.
std::string ClockText(int32_t clockDivider);
// The same for a recording's clock; a file's own rate in whole hertz: "44100Hz".
std::string ClockText(const SampleClock& clock);
// The clock list index whose item is text in any letter case ("10khz"), or -1: how the
// tool and the module read a clock.
int FindClockItem(std::string_view text);

// The trigger list item of `index`; the empty text outside 0..5.
const char* TriggerItemText(int index);
// The trigger list index whose item is text in any letter case ("level-h"), or -1.
int FindTriggerItem(std::string_view text);
// "None" for mode 0, the trigger list item of mode - 1 for 1..6, else "mode <n>".
std::string TriggerText(int triggerMode);

// What a run says while it waits for its trigger, the window and the tool alike:
// "waiting for Level-H at 15.00000 V; signal so far −5.08 … 5.08 V". The threshold as the
// field shows it, and only for the modes that use one; the part after ";" only once the
// search has seen a frame (signalSeen), the range to 10 mV with a true minus sign.
std::string TriggerWaitText(int triggerMode, double threshold, bool signalSeen, double lowest,
                            double highest);
// A range of volts as the line above shows it: "−5.08 … 5.08 V".
std::string VoltRangeText(double lowest, double highest);

}  // namespace ktv
