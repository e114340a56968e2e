#pragma once

// What a run asks of the window. The run and its monitor call these from their
// own threads; the window carries each call to its user-interface thread and
// returns when it is done there, so the calls keep their order. None is ever
// called while drawLock is held.

#include <cstdint>
#include <string>

#include "acquisition/RecordedInstrument.h"
#include "view/Rect.h"
#include "view/render/PlotScene.h"

namespace ktv {

class AcquisitionRunHost {
 public:
  virtual ~AcquisitionRunHost() = default;

  // The settings panel's readers, which fall back to the stored settings.
  virtual int32_t ClockDividerFromPanel() = 0;
  virtual int32_t ReadCountFromPanel() = 0;
  virtual uint8_t TriggerModeFromPanel() = 0;
  virtual double ReadThresholdFromPanel() = 0;
  // The serial-number list's selection; -1 when nothing is selected.
  virtual int32_t SelectedSerialIndex() = 0;
  // The instrument is open and its calibration read; the settings are not committed yet.
  virtual void RecordingWith(const RecordedInstrument& instrument) = 0;

  // The scene the run draws with: the window's geometry, column cache, zoom,
  // cursor, samples, frames, colours and fonts. The run copies it for each of
  // its threads and keeps sampleCount and clockDivider up to date itself.
  virtual PlotScene Scene() = 0;
  // The off-screen image changed inside area (client pixels, right and bottom
  // inclusive): repaint that part without erasing.
  virtual void Invalidate(const Rect& area) = 0;

  virtual void RestoreWindowTitle() = 0;
  virtual void ClearStatistics() = 0;
  virtual void ClearCursorReadouts() = 0;
  virtual void ShowAcquisitionInfo() = 0;
  virtual void UpdateStatistics() = 0;
  // The time and voltage readouts for the cursor just drawn.
  virtual void UpdateCursorReadouts() = 0;

  // The busy (false) or idle (true) state of the controls; Stop follows running.
  virtual void SetControlsEnabled(bool enable) = 0;
  // Shows text in the window's message box and returns once the user closed it.
  virtual void ShowMessage(const std::string& text) = 0;
  // SetControlsEnabled(true) and the keyboard focus on Start, in one step on
  // the user-interface thread: the run's last touch of the window, so the
  // window may close as soon as it has happened.
  virtual void ReturnToIdle() = 0;
};

}  // namespace ktv
