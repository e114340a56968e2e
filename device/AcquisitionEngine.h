#pragma once

// The two acquisition procedures. Both start the instrument's stream, wait
// for the trigger, store samples in volts and count them, poll the stop
// request, and end every run that got past the start command with the stop
// command and a purge. Neither allocates while streaming.

#include <atomic>
#include <cstdint>

#include "device/CalibrationBlock.h"
#include "device/DeviceStatus.h"
#include "device/Driver.h"
#include "device/Ktv58Protocol.h"
#include "device/SampleSink.h"
#include "device/SignalRange.h"

namespace ktv {

enum TriggerMode : uint8_t {
  kTriggerNone = 0,
  kTriggerLevelHigh = 1,
  kTriggerLevelLow = 2,
  kTriggerSlopeRising = 3,
  kTriggerSlopeFalling = 4,
  kTriggerEdgeOn = 5,
  kTriggerEdgeOff = 6,
};

struct TriggerSettings {
  uint8_t triggerMode = kTriggerNone;  // any value above 6 never fires
  double triggerThreshold = 0.0;       // volts
  uint32_t triggerWaitLimit = 0;       // frames the search may examine; 0: no limit
  // Where the search publishes the range of the frames it has seen, the priming frame
  // and the trigger frame included; null: nowhere. Reset by whoever starts the run.
  SignalRange* waitingRange = nullptr;
  // Raised (release) once the trigger has fired, so a run that ends with nothing stored can
  // tell a trigger that never came from one whose samples did not; null: not told.
  std::atomic<bool>* fired = nullptr;
  // An edge clock's wait for its first edge: frames after the trigger frame; 0: no limit.
  // Run out, the run ends (0) with nothing stored; the internal clock has no such wait.
  uint32_t firstEdgeWaitLimit = 0;
};

struct EdgeClockSettings {
  uint8_t edge = 0;            // 0: rising flag transitions, 1: falling
  int32_t sampleCount = 0;     // 0 or less stores nothing
  uint32_t edgeWaitLimit = 0;  // frames in a row without a transition; 0: no limit
};

// Stores the frames t, t + D, t + 2D, ... where t is the trigger frame and D
// the clockDivider. The caller sets *acquiredCount to 0 first; each sample is
// stored before the count that covers it is published (release).
// Refused with 19 before anything is sent: a clockDivider below 1, a
// sampleCount outside 1 to kSampleCapacity, a null store or count.
// 0 when the samples are stored, on stop, and when the trigger wait ran out.
DeviceStatus AcquireInternalClock(const Driver& driver, FT_HANDLE handle, double* store,
                                  int32_t clockDivider, int32_t sampleCount,
                                  std::atomic<int32_t>* acquiredCount, CalibrationBlock calibration,
                                  TriggerSettings trigger, const std::atomic<int32_t>* stopRequest);

// Stores one sample at each flag transition in the chosen direction after
// the trigger frame (which is not stored). Refused with 19 before anything is
// sent: an edge other than 0 or 1, the edge trigger modes 5 and 6 (the flag
// is the clock), a sampleCount above kSampleCapacity, a null store or count.
DeviceStatus AcquireEdgeClocked(const Driver& driver, FT_HANDLE handle, double* store,
                                EdgeClockSettings edgeClock, std::atomic<int32_t>* acquiredCount,
                                CalibrationBlock calibration, TriggerSettings trigger,
                                const std::atomic<int32_t>* stopRequest);

// The same two procedures without the store's limit, for recordings of any length: each
// sample goes to the sink. sampleCount runs up to INT64_MAX; a sink that gives false ends
// the run as a stop does (0). Refused with 19 as above, the store limit aside. An edge-clocked
// run also ends (0) after frameLimit frames past the trigger frame: the instrument's own
// time, whatever pace the frames come at.
DeviceStatus AcquireInternalClockInto(const Driver& driver, FT_HANDLE handle, SampleSink& sink,
                                      int32_t clockDivider, int64_t sampleCount,
                                      CalibrationBlock calibration, TriggerSettings trigger,
                                      const std::atomic<int32_t>* stopRequest);
DeviceStatus AcquireEdgeClockedInto(const Driver& driver, FT_HANDLE handle, SampleSink& sink,
                                    uint8_t edge, int64_t sampleCount, uint32_t edgeWaitLimit,
                                    CalibrationBlock calibration, TriggerSettings trigger,
                                    const std::atomic<int32_t>* stopRequest,
                                    int64_t frameLimit = INT64_MAX);

// The procedure a clock divider names, into the sink: the internal clock for a divider of 1
// and above, the edge clock on rising flag transitions for kEdgeOnDivider and on falling
// ones for kEdgeOffDivider. Any other divider is refused with 19 before anything is sent.
// frameLimit bounds an edge-clocked run only; an internal clock's length is its count.
DeviceStatus AcquireByClockDivider(const Driver& driver, FT_HANDLE handle, SampleSink& sink,
                                   int32_t clockDivider, int64_t sampleCount,
                                   CalibrationBlock calibration, TriggerSettings trigger,
                                   const std::atomic<int32_t>* stopRequest,
                                   int64_t frameLimit = INT64_MAX);

}  // namespace ktv
