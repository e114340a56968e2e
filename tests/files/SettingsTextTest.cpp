#include "files/SettingsText.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>

namespace ktv {
namespace {

// The instrument's frames come at 50 kHz; an internal clock keeps every n-th.
constexpr double kBaseClockHz = 50'000.0;
constexpr int kInternalClocks = 15;

// The name of a rate as people write it: "2.5kHz", "250Hz", "1Hz".
std::string RateName(double hz) {
  char text[32];
  if (hz >= 1000.0) {
    std::snprintf(text, sizeof text, "%gkHz", hz / 1000.0);
  } else {
    std::snprintf(text, sizeof text, "%gHz", hz);
  }
  return text;
}

// The list offers the dividers 1, 2, 5, 10, 20, 50 ... 50000, fastest first, each
// named by the rate it gives, then the two edge clocks, whose dividers the
// waveform file stores as -1 and -2 and whose names the trigger list's edge
// items share.
TEST(ClockList, ItemsFollowTheRatesTheirDividersGive) {
  int32_t decade = 1;
  for (int i = 0; i < kInternalClocks; ++i) {
    const int32_t divider = decade * (i % 3 == 0 ? 1 : i % 3 == 1 ? 2 : 5);
    if (i % 3 == 2) {
      decade *= 10;
    }
    SCOPED_TRACE(divider);
    EXPECT_EQ(ClockDividerFromIndex(i), divider);
    EXPECT_EQ(ClockItemText(i), RateName(kBaseClockHz / divider));
  }
  EXPECT_EQ(ClockDividerFromIndex(kInternalClocks), -1);
  EXPECT_EQ(ClockDividerFromIndex(kInternalClocks + 1), -2);
  EXPECT_STREQ(ClockItemText(kInternalClocks), TriggerItemText(4));
  EXPECT_STREQ(ClockItemText(kInternalClocks + 1), TriggerItemText(5));
  EXPECT_EQ(kClockItemCount, kInternalClocks + 2);

  // Index, divider and text name the same item whichever way they are looked up.
  for (int i = 0; i < kClockItemCount; ++i) {
    const int32_t divider = ClockDividerFromIndex(i);
    EXPECT_EQ(ClockIndexFromDivider(divider), i) << divider;
    EXPECT_EQ(ClockText(divider), ClockItemText(i)) << divider;
    EXPECT_EQ(FindClockItem(ClockItemText(i)), i) << divider;
  }
}

TEST(ClockList, OutsideTheListFallsBack) {
  EXPECT_EQ(ClockDividerFromIndex(-1), 1);
  EXPECT_EQ(ClockDividerFromIndex(17), 1);
  EXPECT_STREQ(ClockItemText(17), "");
  EXPECT_EQ(ClockIndexFromDivider(0), -1);
  EXPECT_EQ(ClockIndexFromDivider(3), -1);
  EXPECT_EQ(ClockText(3), "divider 3");
  EXPECT_EQ(ClockText(-3), "divider -3");
  // A clock is named as the list names it, in any letter case and nothing else.
  for (const char* text :
       {"", "50kHz ", "50 kHz", "50000", "Edge", "Level-H", "50kHzz", "50kH", "2,5kHz", "5OkHz"}) {
    EXPECT_EQ(FindClockItem(text), -1) << text;
  }
  for (const auto& [text, index] : {std::pair{"50khz", 0},
                                    {"50KHZ", 0},
                                    {"2.5hz", 13},
                                    {"edge-off", 16},
                                    {"EDGE-ON", 15},
                                    {"1hZ", 14}}) {
    EXPECT_EQ(FindClockItem(text), index) << text;
  }
}

// A recording's clock: the list's names where the list has it, a file's own rate in whole
// hertz, never as a divider.
TEST(ClockList, ARecordingsClockIsNamedByTheListOrByItsOwnRate) {
  const struct {
    SampleClock clock;
    const char* text;
  } cases[] = {
      {{1, 0}, "50kHz"},       {{20000, 0}, "2.5Hz"},
      {{-1, 0}, "Edge-On"},    {{3, 0}, "divider 3"},
      {{0, 44100}, "44100Hz"}, {{0, 400}, "400Hz"},
      {{0, 48000}, "48000Hz"}, {{0, 4294967295u}, "4294967295Hz"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ClockText(c.clock), c.text) << c.clock.clockDivider << "/" << c.clock.rateHz;
  }
}

// A trigger mode is the list's index + 1 (0: none), so each mode's text is the item above it.
TEST(TriggerList, EveryModeIsNamedByItsListItem) {
  const std::string items[kTriggerItemCount] = {"Level-H",       "Level-L", "Slope-Rising",
                                                "Slope-Falling", "Edge-On", "Edge-Off"};
  EXPECT_EQ(TriggerText(0), "None");
  for (int index = 0; index < kTriggerItemCount; ++index) {
    EXPECT_EQ(TriggerItemText(index), items[index]);
    EXPECT_EQ(TriggerText(index + 1), items[index]);
    EXPECT_EQ(FindTriggerItem(items[index]), index);
  }
  for (const char* text : {"", "None", "Level-H ", "Slope", "50kHz", "Level_H", "Level-HH"}) {
    EXPECT_EQ(FindTriggerItem(text), -1) << text;
  }
  for (const auto& [text, index] :
       {std::pair{"level-h", 0}, {"LEVEL-L", 1}, {"slope-RISING", 2}, {"edge-off", 5}}) {
    EXPECT_EQ(FindTriggerItem(text), index) << text;
  }
  EXPECT_STREQ(TriggerItemText(kTriggerItemCount), "");
  EXPECT_STREQ(TriggerItemText(-1), "");
  EXPECT_EQ(TriggerText(kTriggerItemCount + 1), "mode 7");
}

// The line of a run that waits: the trigger, its threshold where the mode has one, and once
// a frame was seen the signal's range, with a true minus and no sign on a rounded zero.
TEST(TriggerWait, SaysWhatTheRunWaitsForAndWhatTheSignalDidSoFar) {
  const struct {
    int mode;
    double threshold;
    bool seen;
    double lowest;
    double highest;
    const char* text;
  } cases[] = {
      {1, 15.0, true, -5.08, 5.08,
       "waiting for Level-H at 15.00000 V; signal so far \u22125.08 \u2026 5.08 V"},
      {1, 15.0, false, 0.0, 0.0, "waiting for Level-H at 15.00000 V"},
      {2, -2.25, true, 1.0, 1.0,
       "waiting for Level-L at -2.25000 V; signal so far 1.00 \u2026 1.00 V"},
      {3, 0.5, true, -0.004, 0.006,
       "waiting for Slope-Rising at 0.50000 V; signal so far 0.00 \u2026 0.01 V"},
      {4, 0.0, true, -12.345, -0.005,
       "waiting for Slope-Falling at 0.00000 V; signal so far \u221212.35 \u2026 \u22120.01 V"},
      {5, 3.0, true, -1.0, 1.0, "waiting for Edge-On; signal so far \u22121.00 \u2026 1.00 V"},
      {6, 3.0, false, 0.0, 0.0, "waiting for Edge-Off"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TriggerWaitText(c.mode, c.threshold, c.seen, c.lowest, c.highest), c.text)
        << "mode " << c.mode;
  }
}

}  // namespace
}  // namespace ktv
