#include "files/SettingsText.h"

#include <gtest/gtest.h>

namespace ktv {
namespace {

TEST(ClockList, ItemsAndDividersMatchIndexForIndex) {
  const std::pair<const char*, int32_t> items[kClockItemCount] = {
      {"50kHz", 1},    {"25kHz", 2},     {"10kHz", 5},   {"5kHz", 10},     {"2.5kHz", 20},
      {"1kHz", 50},    {"500Hz", 100},   {"250Hz", 200}, {"100Hz", 500},   {"50Hz", 1000},
      {"25Hz", 2000},  {"10Hz", 5000},   {"5Hz", 10000}, {"2.5Hz", 20000}, {"1Hz", 50000},
      {"Edge-On", -1}, {"Edge-Off", -2},
  };
  for (int i = 0; i < kClockItemCount; ++i) {
    EXPECT_STREQ(ClockItemText(i), items[i].first);
    EXPECT_EQ(ClockDividerFromIndex(i), items[i].second);
    EXPECT_EQ(ClockIndexFromDivider(items[i].second), i);
    EXPECT_EQ(ClockText(items[i].second), items[i].first);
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

TEST(TriggerList, TextsOfEveryMode) {
  const char* expected[] = {"None",          "Level-H", "Level-L", "Slope-Rising",
                            "Slope-Falling", "Edge-On", "Edge-Off"};
  for (int mode = 0; mode <= 6; ++mode) {
    EXPECT_EQ(TriggerText(mode), expected[mode]);
  }
  EXPECT_STREQ(TriggerItemText(0), "Level-H");
  EXPECT_STREQ(TriggerItemText(6), "");
  EXPECT_EQ(TriggerText(7), "mode 7");
}

}  // namespace
}  // namespace ktv
