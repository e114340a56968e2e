/*
 * Turns one signed clock divider into a choice of procedure: positive values go to the internal
 * clock unchanged, and two reserved values go to the edge clock as edge 0 or 1.
 */
#include "device/AcquisitionEngine.h"

namespace ktv {

DeviceStatus AcquireByClockDivider(const Driver& driver, FT_HANDLE handle, SampleSink& sink,
                                   int32_t clockDivider, int64_t sampleCount,
                                   CalibrationBlock calibration, TriggerSettings trigger,
                                   const std::atomic<int32_t>* stopRequest, int64_t frameLimit) {
  if (clockDivider >= 1) {
    return AcquireInternalClockInto(driver, handle, sink, clockDivider, sampleCount, calibration,
                                    trigger, stopRequest);
  }
  // The edge argument of the procedure: 0 takes rising transitions, 1 falling ones.
  uint8_t edge = 0;
  switch (clockDivider) {
    case kEdgeOnDivider:
      edge = 0;
      break;
    case kEdgeOffDivider:
      edge = 1;
      break;
    default:
      return kInvalidArgument;
  }
  // The 0 is the edge wait limit, meaning none: a flag that never changes is ended by the frame
  // limit, a stop request or the end of the stream.
  return AcquireEdgeClockedInto(driver, handle, sink, edge, sampleCount, 0, calibration, trigger,
                                stopRequest, frameLimit);
}

}  // namespace ktv
