#include "device/AcquisitionEngine.h"
#include "device/CalibrationCurve.h"
#include "device/DeviceLink.h"
#include "device/SampleStream.h"
#include "device/TriggerSearch.h"

namespace ktv {
namespace {

DeviceStatus RecordEdgeClocked(SampleStream& stream, FT_HANDLE handle, double* store,
                               const EdgeClockSettings& edgeClock,
                               std::atomic<int32_t>* acquiredCount, const CalibrationCurve& curve,
                               const TriggerSettings& trigger,
                               const std::atomic<int32_t>* stopRequest) {
  PreviousFrame previous;
  DeviceStatus result = kDeviceOk;
  if (!StartAndSearchTrigger(stream, handle, curve, trigger, stopRequest, previous, result)) {
    return result;
  }
  // The trigger frame is not stored; its flag is the one the first edge starts from.
  const uint8_t fromFlag = edgeClock.edge == 0 ? 0 : 1;
  int32_t published = acquiredCount->load(std::memory_order_relaxed);
  int32_t index = 0;
  int32_t remaining = edgeClock.sampleCount;
  uint32_t waitLeft = edgeClock.edgeWaitLimit;
  uint8_t previousFlag = previous.flag;
  SampleFrame frame;
  while (remaining > 0) {
    const SampleStream::Step step = stream.NextFrame(stopRequest, frame);
    if (step != SampleStream::Step::Frame) {
      return EndOfStream(step, stream);
    }
    const bool transition = previousFlag == fromFlag && frame.flag != fromFlag;
    previousFlag = frame.flag;
    if (transition) {
      // The monitor reads samples below acquiredCount, so store first, then publish.
      store[index++] = CodeToVolts(curve, frame.code);
      --remaining;
      acquiredCount->store(++published, std::memory_order_release);
      waitLeft = edgeClock.edgeWaitLimit;
    } else {
      if (waitLeft == 1) {
        return kDeviceOk;
      }
      if (waitLeft != 0) {
        --waitLeft;
      }
    }
    if (StopRequested(stopRequest)) {
      return kDeviceOk;
    }
  }
  return kDeviceOk;
}

}  // namespace

// A sampleCount of 0 or less stores nothing: the count is tested before
// every frame, so the run ends right after the trigger.
DeviceStatus AcquireEdgeClocked(const Driver& driver, FT_HANDLE handle, double* store,
                                EdgeClockSettings edgeClock, std::atomic<int32_t>* acquiredCount,
                                CalibrationBlock calibration, TriggerSettings trigger,
                                const std::atomic<int32_t>* stopRequest) {
  if (edgeClock.edge > 1 || trigger.triggerMode == kTriggerEdgeOn ||
      trigger.triggerMode == kTriggerEdgeOff || edgeClock.sampleCount > kSampleStoreCapacity ||
      store == nullptr || acquiredCount == nullptr) {
    return kInvalidArgument;
  }
  const CalibrationCurve curve = BuildCalibrationCurve(calibration);
  SampleStream stream(driver);
  const DeviceStatus status = RecordEdgeClocked(stream, handle, store, edgeClock, acquiredCount,
                                                curve, trigger, stopRequest);
  (void)StopAndPurge(driver, handle);
  return status;
}

}  // namespace ktv
