/*
 * Drives the settings panel through Qt widgets and checks what the fields, lists and colours show
 * after a user's choice, a typed key or a value set by the program. PanelTest builds the controls
 * in start-up order and offers helpers that imitate a user's choice; CheckedPanelTest adds the
 * colour checks and key-by-key typing. Selecting a list entry from code runs no panel handler, so
 * a test that wants one goes through a helper. A trigger mode is the list position plus one, and 0
 * means no trigger.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QTest>
#include <optional>

#include "acquisition/CheckedEdit.h"
#include "acquisition/CountStepper.h"
#include "acquisition/SettingsPanel.h"
#include "files/Recording.h"
#include "files/SettingsText.h"

namespace ktv {
namespace {

// Positions in the clock list, not dividers: entry 0 is 50kHz, and 15 and 16 are the external
// clocks, for which no total time can be computed.
constexpr int kEdgeOnClock = 15;
constexpr int kOneKilohertzClock = 5;
constexpr int kOneHertzClock = 14;

// The panel's controls as the window has them after start-up.
class PanelTest : public ::testing::Test {
 protected:
  // The lists are filled before the panel selects in them. The marker is set last, and until then
  // the count handler does nothing, which is why the total time is shown by a call of its own.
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
    stepper.SetRange(kMinSampleCount, kSampleCapacity);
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
    // Setting the index raises no handler by itself, so the next line runs the one a user's choice
    // would.
    clock.setCurrentIndex(index);
    panel.OnClockChanged();
  }
  void ChooseTrigger(int index) {
    trigger.setCurrentIndex(index);
    panel.OnTriggerTypeChanged();
  }
  // click() emits clicked as a mouse click does; the setChecked that other tests use changes the
  // box without that signal.
  void ClickTriggerBox() { box.click(); }

  QComboBox clock, trigger;
  QLineEdit count, total, threshold;
  CountStepper stepper;
  QCheckBox box;
  AcquisitionSettings settings;
  std::string marker;
  // Declared last because it works on the controls, settings and marker above: members are built
  // in this order and destroyed in reverse, so the panel never outlives them.
  SettingsPanel panel{PanelControls{&clock, &count, &stepper, &total, &box, &trigger, &threshold},
                      settings, marker};
};

TEST_F(PanelTest, StartsFromTheDefaults) {
  EXPECT_EQ(clock.currentText(), "50kHz");
  EXPECT_EQ(count.text(), "10000");
  // 10000 samples at 50 kHz take 0.2 s.
  EXPECT_EQ(total.text(), "200 mS");
  EXPECT_FALSE(box.isChecked());
  EXPECT_EQ(trigger.currentText(), "Level-H");
  EXPECT_EQ(trigger.count(), 6);
  EXPECT_EQ(threshold.text(), "0.00000");
  // The list shows Level-H, but with the box unchecked the mode is still 0.
  EXPECT_EQ(panel.TriggerModeFromPanel(), 0);
}

// The total is blank for a count outside 1 to 1000000, for a text that is no whole number and for
// an external clock. At 1 Hz, 1000000 samples give 1000000 S: seconds are the largest unit.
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
    // Only the index changes here; the new total comes from the count's text change on the next
    // line, which reads the clock then selected.
    clock.setCurrentIndex(c.clockIndex);
    count.setText(c.text);
    EXPECT_EQ(total.text().toStdString(), c.total) << c.text;
  }
}

TEST_F(PanelTest, CountChangesDoNothingBeforeStartUpHasFinished) {
  // Puts the panel back in its state before start-up finished. A count of 5 at 50 kHz would show
  // 100 uS if the handler ran.
  marker.clear();
  count.setText("5");
  EXPECT_EQ(total.text(), "200 mS");
}

// The list shrinks from six entries to four, so position 5 no longer exists. The selection falls
// back to 0 and the box is cleared with it, so a run does not silently use Level-H in place of the
// trigger chosen.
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

// Position 1 lies within the four entries that remain, so the selection, the box and the threshold
// field all stay as they were. This one uses the second external clock, at position 16.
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
  // Back on an internal clock, but without a valid count the handler leaves both the short trigger
  // list and the blank total.
  ChooseClock(kOneKilohertzClock);
  EXPECT_EQ(trigger.count(), 4);
  EXPECT_EQ(total.text(), "");

  count.setText("2000");
  // The clock is already at this position; choosing it again runs the handler, now with a valid
  // count. 2000 samples at 1 kHz take 2 s.
  ChooseClock(kOneKilohertzClock);
  ASSERT_EQ(trigger.count(), 6);
  EXPECT_EQ(trigger.itemText(4), "Edge-On");
  EXPECT_EQ(trigger.itemText(5), "Edge-Off");
  EXPECT_EQ(total.text(), "2 S");
}

// Positions 0 to 3 compare against the threshold, 4 and 5 are edges and do not. The field needs
// both the box and one of the first four.
TEST_F(PanelTest, ThresholdIsUsableOnlyForLevelAndSlopeTriggers) {
  ClickTriggerBox();
  ASSERT_TRUE(box.isChecked());
  EXPECT_TRUE(trigger.isEnabled());
  EXPECT_TRUE(threshold.isEnabled());
  ChooseTrigger(4);  // Edge-On
  EXPECT_FALSE(threshold.isEnabled());
  ChooseTrigger(1);  // Level-L
  EXPECT_TRUE(threshold.isEnabled());
  // Position 1 gives mode 2.
  EXPECT_EQ(panel.TriggerModeFromPanel(), 2);
  ClickTriggerBox();
  EXPECT_FALSE(trigger.isEnabled());
  EXPECT_FALSE(threshold.isEnabled());
  // The list still stands at Level-L; the unchecked box alone makes the mode 0.
  EXPECT_EQ(panel.TriggerModeFromPanel(), 0);
}

TEST_F(PanelTest, ProgramMadeSelectionsRaiseNoHandler) {
  panel.SetClockSelection(-1);  // Edge-On, set by a file load
  EXPECT_EQ(clock.currentIndex(), kEdgeOnClock);
  // Had the clock handler run, the list would now have four entries and the total would be blank.
  EXPECT_EQ(trigger.count(), 6);
  EXPECT_EQ(total.text(), "200 mS");
  // Mode 3 checks the box and selects position 2.
  panel.SetTriggerControls(3);
  EXPECT_TRUE(box.isChecked());
  EXPECT_EQ(trigger.currentIndex(), 2);
}

// A divider with no entry in the list, such as one read from a file, shows as 50kHz instead of
// leaving the list without a selection.
TEST_F(PanelTest, UnlistedDividerSelectsTheFirstClock) {
  for (int32_t divider : {0, 3, 50001, -3}) {
    panel.SetClockSelection(divider);
    EXPECT_EQ(clock.currentIndex(), 0) << divider;
  }
}

TEST_F(PanelTest, EdgeTriggerLoadedWhileTheClockIsExternalLeavesNoTriggerSelected) {
  ChooseClock(kEdgeOnClock);
  // Sets the clock without its handler, so the trigger list keeps its four entries although the
  // clock is internal again.
  panel.SetClockSelection(10);
  // Mode 5 is position 4, one past the end of the short list, and a QComboBox given such an index
  // selects nothing (-1). The box is checked all the same, yet the mode read back is 0, so no
  // trigger is used.
  panel.SetTriggerControls(5);
  EXPECT_EQ(trigger.count(), 4);
  EXPECT_TRUE(box.isChecked());
  EXPECT_EQ(trigger.currentIndex(), -1);
  EXPECT_EQ(panel.TriggerModeFromPanel(), 0);
  EXPECT_TRUE(panel.ThresholdUsable());  // no selection counts as below the edge triggers
}

// The typed count wins when it lies in 1 to 1000000, then the stored one under the same limits,
// then the default. The field is rewritten with the count returned, so what is shown is what runs.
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

// A text that is no number falls back to the stored threshold; it is written
// back only where the run uses the threshold, else the user's text stays.
TEST_F(PanelTest, ThresholdReaderFallsBackToTheStoredThreshold) {
  settings.triggerThreshold = 0.25;
  const struct {
    const char* text;
    bool triggerBox;
    int triggerType;
    double read;
    const char* shown;
  } cases[] = {
      {"-1.5e0", true, 0, -1.5, "-1.5e0"},
      {"1E+1", true, 0, 0.25, "0.25000"},
      {"-1.5e0", false, 0, -1.5, "-1.5e0"},
      {"1E+1", false, 0, 0.25, "1E+1"},
      {"abc", false, 3, 0.25, "abc"},
      {"abc", true, 4, 0.25, "abc"},  // Edge-On takes no threshold
      {"abc", true, 3, 0.25, "0.25000"},
  };
  for (const auto& c : cases) {
    // Box and type are set without their handlers: the reader looks at the controls themselves.
    box.setChecked(c.triggerBox);
    trigger.setCurrentIndex(c.triggerType);
    threshold.setText(c.text);
    EXPECT_DOUBLE_EQ(panel.ReadThresholdFromPanel(), c.read) << c.text << " " << c.triggerBox;
    EXPECT_EQ(threshold.text().toStdString(), c.shown) << c.text << " " << c.triggerBox;
  }
}

// The typed number is the starting point whenever there is one, and the result is then held in 1
// to 1000000: 1000001 less one is 1000000, and 0 less one would be -1 and becomes 1. The last
// position counts only for a text that is not wholly a number, so 12abc does not step from 12.
TEST(SteppedCountTest, StepsFromTheTypedValueIntoTheRange) {
  const struct {
    const char* text;
    int32_t last;
    int32_t delta;
    int32_t result;
  } cases[] = {
      {"500", 7, 1, 501},
      {"500", 7, -1, 499},
      {"007", 1, 1, 8},
      {"1000000", 7, 1, 1000000},
      {"1", 7, -1, 1},
      // Typed outside the range: one step from what was typed, held in range.
      {"1000001", 501, 1, 1000000},
      {"1000001", 501, -1, 1000000},
      {"2000000", 501, -1, 1000000},
      {"0", 123, -1, 1},
      {"0", 123, 1, 1},
      {"99999999999", 5, -1, 1000000},  // more digits than 32 bits hold
      // No number at all: from the last position.
      {"", 41, 1, 42},
      {"12abc", 41, -1, 40},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SteppedCount(c.text, c.last, c.delta, kMinSampleCount, kSampleCapacity), c.result)
        << '"' << c.text << "\" " << c.delta;
  }
}

TEST_F(PanelTest, StepperStepsTheEditFromWhatIsTyped) {
  count.setText("1000001");
  // One more than 1000001 is over the limit and is held at 1000000.
  stepper.Step(1);
  EXPECT_EQ(count.text(), "1000000");
  count.setText("0");
  stepper.Step(-1);
  EXPECT_EQ(count.text(), "1");
  // The step before left 1 as the last position, so the next one gives 2.
  count.clear();
  stepper.Step(1);  // from the last position
  EXPECT_EQ(count.text(), "2");
  // Writing the text runs the count handler like typing does.
  count.setText("9");
  // The key goes to the edit, not to the stepper, which reacts because AttachTo tied them
  // together. The total of 10 samples at 50 kHz, 200 uS, shows that the count handler ran.
  QTest::keyClick(&count, Qt::Key_Up);
  EXPECT_EQ(count.text(), "10");
  EXPECT_EQ(total.text(), "200 uS");
}

// Red is the only change a refused text makes to the field; the tooltip says why. A refused
// key leaves yellow, a warning orange.
class CheckedPanelTest : public PanelTest {
 protected:
  // The default locale belongs to the whole process, so a German one left behind would change how
  // later tests read keys.
  void TearDown() override { QLocale::setDefault(QLocale::c()); }
  static QColor Base(const QLineEdit& edit) {
    // The group is named because color() with a role alone follows the palette's current group.
    return edit.palette().color(QPalette::Active, QPalette::Base);
  }
  static bool Red(const QLineEdit& edit) { return Base(edit) == QColor(255, 200, 200); }
  static bool Yellow(const QLineEdit& edit) { return Base(edit) == QColor(255, 245, 150); }
  static bool Orange(const QLineEdit& edit) { return Base(edit) == QColor(255, 215, 150); }
  // Keys as typed: "," and "." on the main keyboard; "k," and "k." on the keypad.
  static void Type(QLineEdit& edit, const std::string& keys) {
    // A k is not typed itself but sends the next character with the keypad modifier: "1k,5" is 1,
    // the keypad's comma, 5. A k at the very end is typed as a plain letter.
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (keys[i] == 'k' && i + 1 < keys.size()) {
        QTest::keyClick(&edit, keys[++i], Qt::KeypadModifier);
      } else {
        QTest::keyClick(&edit, keys[i]);
      }
    }
  }
};

// Under either locale no key changes a number silently: where a comma is the decimal
// separator it types the point, and every key still refused leaves the field yellow, with
// its tooltip naming the key, until the field is next edited.
TEST_F(CheckedPanelTest, KeystrokesPerLocaleEitherTypeWhatTheyMeanOrLeaveAMark) {
  const QString thresholdRefused = QStringLiteral(
      "Only digits, \"-\", \".\" and an exponent (e) can be typed here; the decimal point is "
      "\".\"");
  const struct {
    QLocale::Language language;
    bool threshold;  // else the count
    const char* keys;
    const char* text;
    const char* refused;  // the keys the tooltip names; null: no mark
  } cases[] = {
      {QLocale::C, true, "1,5", "15", "\",\""},
      {QLocale::C, true, "-2,25", "-225", "\",\""},
      {QLocale::C, true, "1k,5", "1.5", nullptr},
      {QLocale::C, true, "1k.5", "1.5", nullptr},
      {QLocale::C, true, "2.5e-3 V", "2.5e-3", "\" \" \"V\""},
      {QLocale::C, false, "1.000", "1000", "\".\""},
      {QLocale::C, false, "1,0k,00", "1000", "\",\""},
      {QLocale::C, false, "500", "500", nullptr},
      {QLocale::German, true, "1,5", "1.5", nullptr},
      {QLocale::German, true, "-2,25", "-2.25", nullptr},
      {QLocale::German, true, "1.5", "1.5", nullptr},
      {QLocale::German, true, "1k,5", "1.5", nullptr},
      {QLocale::German, true, "1,5x", "1.5", "\"x\""},
      {QLocale::German, false, "1.000", "1000", "\".\""},
      {QLocale::German, false, "1,000", "1000", "\",\""},
  };
  // Checks the box so that the threshold is in use, as it is when a run would read it.
  ClickTriggerBox();
  for (const auto& c : cases) {
    // Set while the panel already exists, so the locale has to be looked up when a key arrives,
    // not when the field is built.
    QLocale::setDefault(QLocale(
        c.language, c.language == QLocale::German ? QLocale::Germany : QLocale::AnyTerritory));
    QLineEdit& edit = c.threshold ? threshold : count;
    SCOPED_TRACE(std::string(c.threshold ? "threshold " : "count ") + c.keys + " under " +
                 QLocale().name().toStdString());
    // Clearing also removes the mark the previous case left on the same field.
    edit.clear();
    Type(edit, c.keys);
    EXPECT_EQ(edit.text().toStdString(), c.text);
    EXPECT_FALSE(Red(edit)) << "the text left is valid: Start runs with it";
    EXPECT_EQ(Yellow(edit), c.refused != nullptr);
    if (c.refused != nullptr) {
      EXPECT_EQ(
          edit.toolTip(),
          QStringLiteral("Not typed: %1\n").arg(c.refused) +
              (c.threshold ? thresholdRefused : QStringLiteral("Only digits can be typed here")));
    }
  }
}

// The mark of a refused key stays while more keys follow and goes with the first correction:
// a character removed, the text replaced, or written by the program. A text a refused key
// leaves invalid is red, as any such text is.
TEST_F(CheckedPanelTest, ARefusedKeysMarkLastsUntilTheTextIsCorrected) {
  ClickTriggerBox();
  threshold.clear();
  Type(threshold, "1,5");
  ASSERT_TRUE(Yellow(threshold));
  // Runs the event loop for 50 ms, so a pending timer or queued event that cleared the mark would
  // show here.
  QTest::qWait(50);
  EXPECT_TRUE(Yellow(threshold)) << "still there once the hint has gone";
  // The text becomes 150, and the Backspace below, taking it to 15, is the first correction.
  Type(threshold, "0");
  EXPECT_TRUE(Yellow(threshold)) << "typing on";
  QTest::keyClick(&threshold, Qt::Key_Backspace);
  EXPECT_EQ(threshold.text(), "15");
  EXPECT_FALSE(Yellow(threshold));
  EXPECT_TRUE(threshold.toolTip().isEmpty());
  Type(threshold, "+");
  ASSERT_TRUE(Yellow(threshold));
  // With everything selected the next key replaces the text, which counts as a correction where
  // typing at the end does not.
  threshold.selectAll();
  Type(threshold, "2");
  EXPECT_FALSE(Yellow(threshold)) << "replaced";
  Type(threshold, "+");
  ASSERT_TRUE(Yellow(threshold));
  // Turns 2 into 2.00000, so this call changes the text; the second one below writes the same text
  // and must clear the mark without a change signal.
  panel.ShowThreshold(2.0);
  EXPECT_FALSE(Yellow(threshold)) << "written by the program";
  Type(threshold, "+");
  ASSERT_TRUE(Yellow(threshold));
  panel.ShowThreshold(2.0);  // the same text: no change signalled
  EXPECT_FALSE(Yellow(threshold));
  threshold.clear();
  // The comma is refused and a lone minus remains, which is no number: red takes precedence over
  // the yellow of the refused key.
  Type(threshold, "-,");
  EXPECT_TRUE(Red(threshold));
  EXPECT_EQ(threshold.toolTip(), "Not a number: volts such as 1.5, -0.25 or 2.5e-3");
}

// With the calibration of the instrument known, a used threshold outside what it reads is
// allowed but marked orange, its tooltip saying so; red and a refused key's mark come first.
TEST_F(CheckedPanelTest, AThresholdTheSignalNeverReachesIsMarkedOrange) {
  const std::string never =
      "The signal never reaches this threshold: instrument 1001 reads \u221210.50 \u2026 "
      "10.40 V";
  ClickTriggerBox();
  threshold.setText("15");
  EXPECT_FALSE(Orange(threshold)) << "no calibration known yet";
  // Gives the panel the range from -10.5 to 10.4 V that the cases below are held against.
  panel.SetThresholdReach(RecordedInstrument{"1001", {-10.5, 10.4}});
  const struct {
    const char* text;
    int trigger;
    bool orange;
  } cases[] = {{"15", 0, true},   {"10.40001", 1, true}, {"-10.6", 2, true},
               {"-1e3", 3, true}, {"10.4", 0, false},    {"-10.5", 1, false},
               {"0", 0, false},   {"15", 4, false},      {"15", 5, false}};
  // The limits themselves can be reached, so 10.4 and -10.5 stay unmarked, while 10.40001 is
  // marked although the tooltip rounds the limit to 10.40. Triggers 4 and 5 are edges, so even 15
  // is not marked with them.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " with trigger " + std::to_string(c.trigger));
    ChooseTrigger(c.trigger);
    threshold.setText(c.text);
    EXPECT_EQ(Orange(threshold), c.orange);
    EXPECT_EQ(threshold.toolTip().toStdString(), c.orange ? never : "");
  }
  ChooseTrigger(0);
  threshold.setText("15");
  ASSERT_TRUE(Orange(threshold));
  // The text does not change here; unchecking the box has to update the colour by itself.
  ClickTriggerBox();
  EXPECT_FALSE(Orange(threshold)) << "a threshold no trigger uses";
  ClickTriggerBox();
  EXPECT_TRUE(Orange(threshold));
  // The key is refused and 15 stays, so both remarks apply: yellow wins the colour, and the
  // tooltip ends with the one about the reach.
  Type(threshold, "x");
  EXPECT_TRUE(Yellow(threshold));
  EXPECT_TRUE(threshold.toolTip().toStdString().ends_with("\n" + never));
  threshold.setText("abc");
  EXPECT_TRUE(Red(threshold));
  threshold.setText("15");
  // 15 lies within the new range from -20 to 20, and the mark goes at once, without an edit. The
  // next tooltip says "the instrument" where it named 1001 before.
  panel.SetThresholdReach(RecordedInstrument{"", {-20.0, 20.0}});
  EXPECT_FALSE(Orange(threshold));
  threshold.setText("25");
  EXPECT_EQ(threshold.toolTip().toStdString(),
            "The signal never reaches this threshold: the instrument reads \u221220.00 \u2026 "
            "20.00 V");
  panel.SetThresholdReach(std::nullopt);
  EXPECT_FALSE(Orange(threshold));
}

// Under the C locale the main comma is refused, so "-1,5" leaves -15. D is accepted as an exponent
// letter like e, which makes 1D2 a valid number.
TEST_F(CheckedPanelTest, ThresholdRefusesTypedCharactersNoNumberCanHold) {
  threshold.clear();
  QTest::keyClicks(&threshold, "-1,5");
  EXPECT_EQ(threshold.text(), "-15");
  threshold.clear();
  QTest::keyClicks(&threshold, "2.5e-3 V");
  EXPECT_EQ(threshold.text(), "2.5e-3");
  threshold.clear();
  QTest::keyClicks(&threshold, "1D2xyz+");
  EXPECT_EQ(threshold.text(), "1D2");
  EXPECT_FALSE(Red(threshold));
  // Editing keys and shortcuts still work.
  QTest::keyClick(&threshold, Qt::Key_Backspace);
  EXPECT_EQ(threshold.text(), "1D");
  EXPECT_TRUE(Red(threshold));  // half typed
  threshold.selectAll();
  // Shortcuts pass the filter on typed characters: Ctrl+X takes 1D to the clipboard and Ctrl+V
  // brings it back, though it is no finished number.
  QTest::keyClick(&threshold, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(threshold.text(), "");
  QTest::keyClick(&threshold, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(threshold.text(), "1D");
}

TEST_F(CheckedPanelTest, TextsThatCannotBeUsedTurnTheFieldRedWithATooltip) {
  // The count keeps this one tooltip whether it is red or not, unlike the threshold, whose tooltip
  // appears only with a mark.
  const QString countTip = count.toolTip();
  EXPECT_FALSE(Red(count));
  EXPECT_FALSE(Red(threshold));
  // Kept to show that a corrected text brings back the whole palette, not just a similar base
  // colour.
  const QPalette normal = threshold.palette();
  // setText passes by the key filter. The field turns red although the trigger box is off, whereas
  // orange needs a trigger that uses the threshold.
  threshold.setText("abc");  // as a paste puts it there
  EXPECT_TRUE(Red(threshold));
  EXPECT_EQ(threshold.toolTip(), "Not a number: volts such as 1.5, -0.25 or 2.5e-3");
  threshold.setText("-.5");
  EXPECT_FALSE(Red(threshold));
  EXPECT_EQ(threshold.palette(), normal);
  EXPECT_TRUE(threshold.toolTip().isEmpty());

  for (const char* text : {"", "0", "1000001", "99999999999"}) {
    count.setText(text);
    EXPECT_TRUE(Red(count)) << text;
    EXPECT_EQ(count.toolTip(), countTip);
  }
  count.setText("1000000");
  EXPECT_FALSE(Red(count));
}

// A field is reported only if the run would use it: a bad threshold counts once the box is checked
// and the type is not an edge, while the count is needed by every run.
TEST_F(CheckedPanelTest, RefusedInputIsTheFieldARunWouldHaveToReplace) {
  EXPECT_EQ(panel.RefusedInput(), nullptr);
  threshold.setText("1,5");
  EXPECT_EQ(panel.RefusedInput(), nullptr) << "the threshold is not used without a trigger";
  ClickTriggerBox();
  ASSERT_NE(panel.RefusedInput(), nullptr);
  EXPECT_EQ(panel.RefusedInput()->Edit(), &threshold);
  ChooseTrigger(4);  // Edge-On takes no threshold
  EXPECT_EQ(panel.RefusedInput(), nullptr);
  // A level trigger makes the threshold's 1,5 matter again, so with the count spoiled below both
  // fields are refused and the order decides.
  ChooseTrigger(1);
  count.setText("");
  ASSERT_NE(panel.RefusedInput(), nullptr);
  EXPECT_EQ(panel.RefusedInput()->Edit(), &count) << "the count first, as the run reads it";
  // Both fields have to be mended before nothing is reported.
  count.setText("5");
  threshold.setText("1.5");
  EXPECT_EQ(panel.RefusedInput(), nullptr);
}

}  // namespace
}  // namespace ktv
