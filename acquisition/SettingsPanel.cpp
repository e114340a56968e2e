/*
 * Turns the recording controls into the values a run needs (clock divider, count, trigger mode,
 * threshold) and writes such values back into them. The field checks and the readers parse typed
 * text alike, so a text marked invalid is one a reader replaces by a stored or default value.
 * Controls affect each other: clock and count rewrite the total time, an external clock removes
 * the edge triggers, and the trigger box and list decide whether the threshold counts.
 * ConnectHandlers creates the two checks; before that, methods that touch them skip them.
 */
#include "acquisition/SettingsPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>

#include "acquisition/CheckedEdit.h"
#include "acquisition/CountStepper.h"
#include "files/Recording.h"
#include "files/SettingsText.h"
#include "numtext/NumberFormat.h"
#include "numtext/NumericText.h"

namespace ktv {

namespace {

// The two external clocks follow the fifteen internal ones.
constexpr int kFirstExternalClockIndex = 15;
// Trigger list indexes from here on are the edge triggers, which take no threshold.
constexpr int kFirstEdgeTriggerIndex = 4;

}  // namespace

SettingsPanel::SettingsPanel(const PanelControls& controls, const AcquisitionSettings& settings,
                             const std::string& startupMarker)
    : c_(controls), settings_(settings), startupMarker_(startupMarker) {}

// Each check is a child of its edit, which deletes it. The lambdas capture this while the
// connections end only with the controls, so the panel must stay alive as long as its controls can
// signal.
void SettingsPanel::ConnectHandlers() {
  countCheck_ =
      new CheckedEdit(c_.countEdit, {[](char ch) { return ch >= '0' && ch <= '9'; },
                                     [this](const std::string&) {
                                       int32_t count = 0;
                                       // The text passed in is the edit's own, so reading the edit
                                       // again gives the same answer and keeps one range rule for
                                       // the check and the reader.
                                       return CountFromEdit(count);
                                     },
                                     c_.countEdit->toolTip(),
                                     QStringLiteral("Only digits can be typed here"), nullptr});
  thresholdCheck_ = new CheckedEdit(
      c_.thresholdEdit,
      {IsDecimalTextChar,
       [](const std::string& text) {
         double volts = 0.0;
         return ParseDecimalText(text, volts);
       },
       QStringLiteral("Not a number: volts such as 1.5, -0.25 or 2.5e-3"),
       QStringLiteral("Only digits, \"-\", \".\" and an exponent (e) can be typed here; "
                      "the decimal point is \".\""),
       [this](const std::string& text) { return UnreachableTip(text); }});
  QObject::connect(c_.countEdit, &QLineEdit::textChanged, c_.countEdit,
                   [this] { OnCountChanged(); });
  // activated and clicked report only the user's actions, so setting these controls from code does
  // not run the handlers. textChanged above also fires for setText.
  QObject::connect(c_.clockList, &QComboBox::activated, c_.clockList, [this] { OnClockChanged(); });
  QObject::connect(c_.triggerList, &QComboBox::activated, c_.triggerList,
                   [this] { OnTriggerTypeChanged(); });
  QObject::connect(c_.triggerBox, &QCheckBox::clicked, c_.triggerBox,
                   [this] { OnTriggerBoxClicked(); });
}

int32_t SettingsPanel::SelectedClockDivider() const {
  return ClockDividerFromIndex(c_.clockList->currentIndex());
}

void SettingsPanel::SetClockSelection(int32_t clockDivider) {
  const int index = ClockIndexFromDivider(clockDivider);
  const QSignalBlocker quiet(c_.clockList);
  c_.clockList->setCurrentIndex(index < 0 ? 0 : index);
}

// The mode is the list index plus one, leaving 0 for no trigger: index 4, the first edge trigger,
// is mode 5. A checked box with no selection also gives 0.
uint8_t SettingsPanel::TriggerModeFromPanel() const {
  if (!c_.triggerBox->isChecked()) {
    return 0;
  }
  const int index = c_.triggerList->currentIndex();
  return index < 0 ? 0 : static_cast<uint8_t>(index + 1);
}

void SettingsPanel::SetTriggerControls(uint8_t triggerMode) {
  const QSignalBlocker quietBox(c_.triggerBox);
  const QSignalBlocker quietList(c_.triggerList);
  c_.triggerBox->setChecked(triggerMode != 0);
  // An index past the list's end (an edge trigger while the clock is external)
  // leaves the list with no selection.
  const int index = triggerMode == 0 ? 0 : triggerMode - 1;
  c_.triggerList->setCurrentIndex(index < c_.triggerList->count() ? index : -1);
  RecheckThreshold();
}

bool SettingsPanel::CountFromEdit(int32_t& count) const {
  uint32_t value = 0;
  // The range is tested while the value is still unsigned: 3000000000 would turn negative as an
  // int32_t. On failure count is left untouched.
  if (!ParseUnsignedText(c_.countEdit->text().toStdString(), value) ||
      value < static_cast<uint32_t>(kMinSampleCount) ||
      value > static_cast<uint32_t>(kSampleCapacity)) {
    return false;
  }
  count = static_cast<int32_t>(value);
  return true;
}

int32_t SettingsPanel::ReadCountFromPanel() {
  int32_t count = 0;
  if (CountFromEdit(count)) {
    return count;
  }
  count = settings_.sampleCount;
  // A run that stored nothing leaves a stored count of 0, which no run may use.
  if (count < kMinSampleCount || count > kSampleCapacity) {
    count = kDefaultSampleCount;
  }
  // The fallback is written into the field, so the user sees the count that is returned.
  ShowCount(count);
  return count;
}

double SettingsPanel::ReadThresholdFromPanel() {
  double volts = 0.0;
  if (ParseDecimalText(c_.thresholdEdit->text().toStdString(), volts)) {
    return volts;
  }
  volts = settings_.triggerThreshold;
  // A threshold the run does not use stays as the user wrote it.
  if (ThresholdUsable()) {
    ShowThreshold(volts);
  }
  return volts;
}

void SettingsPanel::ShowCount(int32_t count) {
  c_.countEdit->setText(QString::fromStdString(FormatInt(count)));
  // setText alone may not clear a refused-key mark: going from "100" to "1000" looks like typing
  // on, and writing the same text again emits no textChanged.
  if (countCheck_ != nullptr) {
    countCheck_->ForgetRefusedKeys();
  }
}

void SettingsPanel::ShowThreshold(double volts) {
  c_.thresholdEdit->setText(QString::fromStdString(FormatFixed(volts, 5)));
  if (thresholdCheck_ != nullptr) {
    thresholdCheck_->ForgetRefusedKeys();
  }
}

void SettingsPanel::ShowTotalTime(int32_t clockDivider, int32_t count) {
  c_.totalTimeEdit->setText(
      QString::fromStdString(FormatTotalTime(clockDivider, static_cast<uint32_t>(count))));
}

void SettingsPanel::ShowRecordingLength(const SampleClock& clock, uint64_t count) {
  c_.countEdit->setText(QString::fromStdString(FormatInt(static_cast<int64_t>(count))));
  if (countCheck_ != nullptr) {
    countCheck_->ForgetRefusedKeys();
  }
  // Must follow the count's setText, whose textChanged can run OnCountChanged and overwrite the
  // total time. An edge clock has no known period, so its time stays blank.
  c_.totalTimeEdit->setText(clock.isEdge()
                                ? QString()
                                : QString::fromStdString(FormatCursorTime(
                                      clock, count, SampleClockDurationNs(clock, count))));
}

CheckedEdit* SettingsPanel::RefusedInput() const {
  if (countCheck_ != nullptr && !countCheck_->Valid()) {
    return countCheck_;
  }
  // A bad threshold is reported only when the run would use it; a bad count is reported first in
  // any case.
  if (thresholdCheck_ != nullptr && ThresholdUsable() && !thresholdCheck_->Valid()) {
    return thresholdCheck_;
  }
  return nullptr;
}

void SettingsPanel::SetThresholdReach(const std::optional<RecordedInstrument>& instrument) {
  reach_ = instrument;
  RecheckThreshold();
}

QString SettingsPanel::UnreachableTip(const std::string& text) const {
  double volts = 0.0;
  // The limits themselves are reachable: with a range of -10 to 10, 10 gives no warning and 10.5
  // does.
  if (!reach_ || !ThresholdUsable() || !ParseDecimalText(text, volts) ||
      (volts >= reach_->reach.lowest && volts <= reach_->reach.highest)) {
    return {};
  }
  const std::string instrument =
      reach_->serial.empty() ? std::string("the instrument") : "instrument " + reach_->serial;
  return QString::fromStdString("The signal never reaches this threshold: " + instrument +
                                " reads " +
                                VoltRangeText(reach_->reach.lowest, reach_->reach.highest));
}

// The warning depends on the trigger controls and the instrument's range as well as on the text,
// so a change in those needs this call; textChanged would not fire.
void SettingsPanel::RecheckThreshold() {
  if (thresholdCheck_ != nullptr) {
    thresholdCheck_->Recheck();
  }
}

bool SettingsPanel::TriggerListUsable() const {
  return c_.triggerBox->isChecked();
}

bool SettingsPanel::ThresholdUsable() const {
  return c_.triggerBox->isChecked() && c_.triggerList->currentIndex() < kFirstEdgeTriggerIndex;
}

void SettingsPanel::ApplyTriggerEnabling() {
  c_.triggerList->setEnabled(TriggerListUsable());
  c_.thresholdEdit->setEnabled(ThresholdUsable());
  RecheckThreshold();
}

void SettingsPanel::OnCountChanged() {
  if (startupMarker_ != kStartupMarker) {
    return;
  }
  // Cleared first, so a count that does not parse leaves no outdated time on show.
  c_.totalTimeEdit->clear();
  int32_t count = 0;
  if (!CountFromEdit(count)) {
    return;
  }
  ShowTotalTime(SelectedClockDivider(), count);
}

void SettingsPanel::OnClockChanged() {
  c_.totalTimeEdit->clear();
  const int clockIndex = c_.clockList->currentIndex();
  if (clockIndex >= kFirstExternalClockIndex) {
    const QSignalBlocker quietList(c_.triggerList);
    const QSignalBlocker quietBox(c_.triggerBox);
    // Read before the removal, because removing the current item makes the list select another
    // one.
    const bool selectedEdgeTrigger = c_.triggerList->currentIndex() >= kFirstEdgeTriggerIndex;
    // Runs from the end so that the indexes still to be removed do not shift. The count test
    // covers a change between the two external clocks, when the items are already gone.
    for (int item = kTriggerItemCount - 1; item >= kFirstEdgeTriggerIndex; --item) {
      if (item < c_.triggerList->count()) {
        c_.triggerList->removeItem(item);
      }
    }
    if (selectedEdgeTrigger || c_.triggerList->currentIndex() < 0) {
      c_.triggerList->setCurrentIndex(0);
      // The chosen trigger no longer exists, so triggering is switched off instead of passing to
      // the first item unasked.
      c_.triggerBox->setChecked(false);
    }
  } else {
    int32_t count = 0;
    if (!CountFromEdit(count)) {
      return;
    }
    ShowTotalTime(ClockDividerFromIndex(clockIndex), count);
    // Four items mean the edge triggers were removed earlier. Appending them in index order keeps
    // the mode equal to index plus one; a change between internal clocks finds them present and
    // adds no duplicates.
    if (c_.triggerList->count() < kFirstEdgeTriggerIndex + 1) {
      const QSignalBlocker quietList(c_.triggerList);
      for (int item = kFirstEdgeTriggerIndex; item < kTriggerItemCount; ++item) {
        c_.triggerList->addItem(QString::fromUtf8(TriggerItemText(item)));
      }
    }
  }
  ApplyTriggerEnabling();
}

void SettingsPanel::OnTriggerTypeChanged() {
  c_.thresholdEdit->setEnabled(c_.triggerList->currentIndex() < kFirstEdgeTriggerIndex);
  RecheckThreshold();
}

void SettingsPanel::OnTriggerBoxClicked() {
  ApplyTriggerEnabling();
}

}  // namespace ktv
