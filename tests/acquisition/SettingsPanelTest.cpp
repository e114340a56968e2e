#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "acquisition/CountStepper.h"
#include "acquisition/SettingsPanel.h"
#include "files/Recording.h"
#include "files/SettingsText.h"

namespace ktv {
namespace {

constexpr int kEdgeOnClock = 15;
constexpr int kOneKilohertzClock = 5;
constexpr int kOneHertzClock = 14;

// The panel's controls as the window has them after start-up.
class PanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < kClockItemCount; ++i) {
      clock.addItem(ClockItemText(i));
    }
    for (int i = 0; i < kTriggerItemCount; ++i) {
      trigger.addItem(TriggerItemText(i));
    }
    count.setGeometry(0, 0, 81, 21);
    stepper.setGeometry(0, 0, 15, 21);
    stepper.AttachTo(&count);
    stepper.SetRange(kMinSampleCount, kMaxSampleCount);
    panel.ConnectHandlers();
    panel.SetClockSelection(settings.clockDivider);
    panel.ShowCount(settings.sampleCount);
    panel.ShowTotalTime(settings.clockDivider, settings.sampleCount);
    panel.SetTriggerControls(settings.triggerMode);
    panel.ShowThreshold(settings.triggerThreshold);
    marker = kStartupMarker;
  }

  // What a user's choice in the lists does: select, then the handler.
  void ChooseClock(int index) {
    clock.setCurrentIndex(index);
    panel.OnClockChanged();
  }
  void ChooseTrigger(int index) {
    trigger.setCurrentIndex(index);
    panel.OnTriggerTypeChanged();
  }
  void ClickTriggerBox() { box.click(); }

  QComboBox clock, trigger;
  QLineEdit count, total, threshold;
  CountStepper stepper;
  QCheckBox box;
  AcquisitionSettings settings;
  std::string marker;
  SettingsPanel panel{PanelControls{&clock, &count, &stepper, &total, &box, &trigger, &threshold},
                      settings, marker};
};

TEST_F(PanelTest, StartsFromTheDefaults) {
  EXPECT_EQ(clock.currentText(), "50kHz");
  EXPECT_EQ(count.text(), "10000");
  EXPECT_EQ(total.text(), "200 mS");
  EXPECT_FALSE(box.isChecked());
  EXPECT_EQ(trigger.currentText(), "Level-H");
  EXPECT_EQ(trigger.count(), 6);
  EXPECT_EQ(threshold.text(), "0.00000");
  EXPECT_EQ(panel.TriggerModeFromPanel(), 0);
}

TEST_F(PanelTest, TotalTimeFollowsTheCountText) {
  struct Case {
    const char* text;
    int clockIndex;
    const char* total;
  } const cases[] = {
      {"10000", 0, "200 mS"},
      {"0", 0, ""},
      {"1000001", 0, ""},
      {"1000000", kOneHertzClock, "1000000 S"},
      {"", 0, ""},
      {"12a", 0, ""},
      {"500", kEdgeOnClock, ""},
  };
  for (const Case& c : cases) {
    clock.setCurrentIndex(c.clockIndex);
    count.setText(c.text);
    EXPECT_EQ(total.text().toStdString(), c.total) << c.text;
  }
}

TEST_F(PanelTest, CountChangesDoNothingBeforeStartUpHasFinished) {
  marker.clear();
  count.setText("5");
  EXPECT_EQ(total.text(), "200 mS");
}

TEST_F(PanelTest, ExternalClockDropsTheEdgeTriggersAndASelectedOneWithThem) {
  box.setChecked(true);
  ChooseTrigger(5);  // Edge-Off
  ChooseClock(kEdgeOnClock);
  EXPECT_EQ(trigger.count(), 4);
  EXPECT_EQ(trigger.currentIndex(), 0);
  EXPECT_FALSE(box.isChecked());
  EXPECT_EQ(total.text(), "");
  EXPECT_FALSE(trigger.isEnabled());
}

TEST_F(PanelTest, ExternalClockKeepsALevelTrigger) {
  box.setChecked(true);
  ChooseTrigger(1);
  ChooseClock(kEdgeOnClock + 1);
  EXPECT_EQ(trigger.count(), 4);
  EXPECT_EQ(trigger.currentIndex(), 1);
  EXPECT_TRUE(box.isChecked());
  EXPECT_TRUE(threshold.isEnabled());
}

TEST_F(PanelTest, InternalClockRestoresTheEdgeTriggersOnlyWithAValidCount) {
  ChooseClock(kEdgeOnClock);
  count.setText("");
  ChooseClock(kOneKilohertzClock);
  EXPECT_EQ(trigger.count(), 4);
  EXPECT_EQ(total.text(), "");

  count.setText("2000");
  ChooseClock(kOneKilohertzClock);
  ASSERT_EQ(trigger.count(), 6);
  EXPECT_EQ(trigger.itemText(4), "Edge-On");
  EXPECT_EQ(trigger.itemText(5), "Edge-Off");
  EXPECT_EQ(total.text(), "2 S");
}

TEST_F(PanelTest, ThresholdIsUsableOnlyForLevelAndSlopeTriggers) {
  ClickTriggerBox();
  ASSERT_TRUE(box.isChecked());
  EXPECT_TRUE(trigger.isEnabled());
  EXPECT_TRUE(threshold.isEnabled());
  ChooseTrigger(4);  // Edge-On
  EXPECT_FALSE(threshold.isEnabled());
  ChooseTrigger(1);  // Level-L
  EXPECT_TRUE(threshold.isEnabled());
  EXPECT_EQ(panel.TriggerModeFromPanel(), 2);
  ClickTriggerBox();
  EXPECT_FALSE(trigger.isEnabled());
  EXPECT_FALSE(threshold.isEnabled());
  EXPECT_EQ(panel.TriggerModeFromPanel(), 0);
}

TEST_F(PanelTest, ProgramMadeSelectionsRaiseNoHandler) {
  panel.SetClockSelection(-1);  // Edge-On, set by a file load
  EXPECT_EQ(clock.currentIndex(), kEdgeOnClock);
  EXPECT_EQ(trigger.count(), 6);
  EXPECT_EQ(total.text(), "200 mS");
  panel.SetTriggerControls(3);
  EXPECT_TRUE(box.isChecked());
  EXPECT_EQ(trigger.currentIndex(), 2);
}

TEST_F(PanelTest, UnlistedDividerSelectsTheFirstClock) {
  for (int32_t divider : {0, 3, 50001, -3}) {
    panel.SetClockSelection(divider);
    EXPECT_EQ(clock.currentIndex(), 0) << divider;
  }
}

TEST_F(PanelTest, EdgeTriggerLoadedWhileTheClockIsExternalLeavesNoTriggerSelected) {
  ChooseClock(kEdgeOnClock);
  panel.SetClockSelection(10);
  panel.SetTriggerControls(5);
  EXPECT_EQ(trigger.count(), 4);
  EXPECT_TRUE(box.isChecked());
  EXPECT_EQ(trigger.currentIndex(), -1);
  EXPECT_EQ(panel.TriggerModeFromPanel(), 0);
  EXPECT_TRUE(panel.ThresholdUsable());  // no selection counts as below the edge triggers
}

TEST_F(PanelTest, CountReaderFallsBackToTheStoredCount) {
  struct Case {
    const char* text;
    int32_t stored;
    int32_t read;
    const char* shown;
  } const cases[] = {
      {"2500", 10000, 2500, "2500"},
      {"abc", 700, 700, "700"},
      {"0", 500, 500, "500"},
      {"1000001", 7, 7, "7"},
      {"1000000", 1, 1000000, "1000000"},
      // A run that stored nothing leaves 0 stored; a run must never get 0.
      {"", 0, kDefaultSampleCount, "10000"},
      {"x", 2000000, kDefaultSampleCount, "10000"},
  };
  for (const Case& c : cases) {
    settings.sampleCount = c.stored;
    count.setText(c.text);
    EXPECT_EQ(panel.ReadCountFromPanel(), c.read) << c.text;
    EXPECT_EQ(count.text().toStdString(), c.shown) << c.text;
  }
}

TEST_F(PanelTest, ThresholdReaderFallsBackToTheStoredThreshold) {
  settings.triggerThreshold = 0.25;
  threshold.setText("-1.5e0");
  EXPECT_DOUBLE_EQ(panel.ReadThresholdFromPanel(), -1.5);
  EXPECT_EQ(threshold.text(), "-1.5e0");
  threshold.setText("1E+1");
  EXPECT_DOUBLE_EQ(panel.ReadThresholdFromPanel(), 0.25);
  EXPECT_EQ(threshold.text(), "0.25000");
}

TEST_F(PanelTest, StepperStepsTheEditWithinItsRange) {
  struct Case {
    const char* text;
    int delta;
    const char* after;
  } const cases[] = {
      {"500", 1, "501"}, {"500", -1, "499"}, {"1000000", 1, "1000000"},
      {"1", -1, "1"},    {"0", 1, "2"},  // "0" is out of range: from the last position
  };
  for (const Case& c : cases) {
    count.setText(c.text);
    stepper.Step(c.delta);
    EXPECT_EQ(count.text().toStdString(), c.after) << c.text << " " << c.delta;
  }
  // Writing the text runs the count handler like typing does.
  count.setText("9");
  QTest::keyClick(&count, Qt::Key_Up);
  EXPECT_EQ(count.text(), "10");
  EXPECT_EQ(total.text(), "200 uS");
}

}  // namespace
}  // namespace ktv
