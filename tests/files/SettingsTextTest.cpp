#include "files/SettingsText.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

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
}

// A trigger mode is the list's index + 1 (0: none), so each mode's text is the item above it.
TEST(TriggerList, EveryModeIsNamedByItsListItem) {
  const std::string items[kTriggerItemCount] = {"Level-H",       "Level-L", "Slope-Rising",
                                                "Slope-Falling", "Edge-On", "Edge-Off"};
  EXPECT_EQ(TriggerText(0), "None");
  for (int index = 0; index < kTriggerItemCount; ++index) {
    EXPECT_EQ(TriggerItemText(index), items[index]);
    EXPECT_EQ(TriggerText(index + 1), items[index]);
  }
  EXPECT_STREQ(TriggerItemText(kTriggerItemCount), "");
  EXPECT_STREQ(TriggerItemText(-1), "");
  EXPECT_EQ(TriggerText(kTriggerItemCount + 1), "mode 7");
}

}  // namespace
}  // namespace ktv
