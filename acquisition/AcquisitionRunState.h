#pragma once

// Everything a run works on, owned in one place: the instrument's identity, the recording
// (settings and samples), the view the run draws, the off-screen image and the flags that
// hand the run over between its threads. The window holds one for its whole life; a run
// starts only on a state that outlives it.

#include <QImage>
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

#include "acquisition/Guarded.h"
#include "device/Ftd2xx.h"
#include "device/SignalRange.h"
#include "files/Recording.h"
#include "files/SampleSource.h"
#include "view/ColumnCache.h"
#include "view/CursorState.h"
#include "view/PlotGeometry.h"
#include "view/ZoomState.h"

namespace ktv {

struct AcquisitionRunState {
  FT_HANDLE deviceHandle = nullptr;  // valid only between the run's open and close
  std::array<int32_t, 127> serialNumbers{};

  AcquisitionSettings settings;
  SampleStore samples;
  // The recording as the view reads it; RecordingSamples keeps it to the store's first
  // settings.sampleCount samples, remade in place, so a scene's pointer to it stays good.
  std::optional<MemorySamples> recording{std::in_place, samples.data(), 0};
  ColumnCache columns;
  ZoomState zoom;
  CursorState cursor;
  PlotGeometry geometry;

  // Reached only under its lock, drawLock wherever it is taken: the run and its monitor
  // draw into it while the window's paint handler copies it; the window draws into it too,
  // only while no run is active.
  Guarded<QImage> offscreenImage;

  std::atomic<bool> running{false};          // UI sets on Start; the run clears it last
  std::atomic<int32_t> stopRequest{0};       // UI -> engine
  std::atomic<int32_t> acquiredCount{0};     // engine -> monitor and run; sample stored first
  std::atomic<bool> acquisitionDone{false};  // run -> monitor
  std::atomic<bool> monitorDone{false};      // monitor -> run
  // The run raises it (release, the settings committed) as it draws "Waiting"; the monitor
  // lowers it when the wait ends, at the first sample or as the procedure returns. The UI
  // reads it for the banner's tooltip.
  std::atomic<bool> waitingForTrigger{false};
  SignalRange waitingRange;  // engine -> UI, while waitingForTrigger
};

// The store's samples of the recording as a source, called on the UI thread only. The UI
// thread and the measuring threads read through it, and its count cannot change under them:
// a run changes it only once MeasureTools has stopped and waited for those threads, while the
// window reads nothing of the recording.
inline const SampleSource& RecordingSamples(AcquisitionRunState& state) {
  if (state.recording->count() != state.settings.sampleCount ||
      state.recording->InMemory() != state.samples.data()) {
    state.recording.emplace(state.samples.data(), state.settings.sampleCount);
  }
  return *state.recording;
}

}  // namespace ktv
