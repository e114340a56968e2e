#pragma once

// The settings panel: what the user is choosing for the next recording. It
// keeps Total Time in step with clock and count, and the trigger controls in
// step with the clock and the trigger box. UI thread only; the run reaches the
// readers through the window, which carries the call to this thread.

#include <QString>
#include <cstdint>
#include <optional>
#include <string>

#include "acquisition/RecordedInstrument.h"
#include "device/Ktv58Protocol.h"
#include "numtext/SampleClock.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace ktv {

struct AcquisitionSettings;
class CheckedEdit;
class CountStepper;

inline constexpr const char* kStartupMarker = "abcdefghijklmn";
inline constexpr int32_t kMinSampleCount = 1;
// The count a run falls back to when neither the edit nor the stored setting holds one.
inline constexpr int32_t kDefaultSampleCount = 10000;

struct PanelControls {
  QComboBox* clockList = nullptr;
  QLineEdit* countEdit = nullptr;
  CountStepper* countStepper = nullptr;
  QLineEdit* totalTimeEdit = nullptr;
  QCheckBox* triggerBox = nullptr;
  QComboBox* triggerList = nullptr;
  QLineEdit* thresholdEdit = nullptr;
};

class SettingsPanel {
 public:
  // settings are the stored ones the readers fall back to; startupMarker gates
  // OnCountChanged until start-up has finished. Both outlive the panel.
  SettingsPanel(const PanelControls& controls, const AcquisitionSettings& settings,
                const std::string& startupMarker);

  // Wires the four handlers to user actions only: a program-made selection or
  // check raises nothing, a program write of the count text does. Also puts
  // the checks on the count and threshold edits (CheckedEdit): the threshold
  // refuses typed characters no number can hold, and a text that cannot be
  // used turns either field red.
  void ConnectHandlers();

  // The edit whose text a run would have to replace: the count when it is not
  // 1 to 1,000,000, the threshold when it is used and is not a number. Null
  // when both can be used as they stand.
  CheckedEdit* RefusedInput() const;

  // The clock list's divider (ClockDividerFromIndex of its selection).
  int32_t SelectedClockDivider() const;
  void SetClockSelection(int32_t clockDivider);
  uint8_t TriggerModeFromPanel() const;
  void SetTriggerControls(uint8_t triggerMode);
  int32_t ReadCountFromPanel();
  double ReadThresholdFromPanel();
  void ShowCount(int32_t count);
  void ShowThreshold(double volts);
  void ShowTotalTime(int32_t clockDivider, int32_t count);
  // A recording of any length on any clock (a file's own rate too), as a file opened shows
  // it; a count beyond 1,000,000 is one a run cannot make, so the edit marks it.
  void ShowRecordingLength(const SampleClock& clock, uint64_t count);

  // The instrument the next run would use, when its calibration is known (null: not known):
  // a used threshold outside what it reads is marked as one the signal never reaches.
  void SetThresholdReach(const std::optional<RecordedInstrument>& instrument);

  // Enabling of the trigger type list and the threshold edit for the panel's
  // current state; SetControlsEnabled adds its own condition on top.
  bool TriggerListUsable() const;
  bool ThresholdUsable() const;

  void OnCountChanged();
  void OnClockChanged();
  void OnTriggerTypeChanged();
  void OnTriggerBoxClicked();

 private:
  // The count edit's value when it is a number from 1 to 1,000,000.
  bool CountFromEdit(int32_t& count) const;
  void ApplyTriggerEnabling();
  // The threshold field's warning for text, or empty.
  QString UnreachableTip(const std::string& text) const;
  void RecheckThreshold();

  PanelControls c_;
  CheckedEdit* countCheck_ = nullptr;      // owned by the count edit
  CheckedEdit* thresholdCheck_ = nullptr;  // owned by the threshold edit
  std::optional<RecordedInstrument> reach_;
  const AcquisitionSettings& settings_;
  const std::string& startupMarker_;
};

}  // namespace ktv
