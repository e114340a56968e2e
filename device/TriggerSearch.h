#pragma once

// The trigger search both acquisition procedures run before they store.

#include <atomic>

#include "device/AcquisitionEngine.h"
#include "device/CalibrationCurve.h"
#include "device/DeviceLink.h"
#include "device/SampleStream.h"

namespace ktv {

// The frame before the one being looked at.
struct PreviousFrame {
  double volts = 0.0;
  uint8_t flag = 0;
};

// Comparisons on doubles: a frame exactly at the threshold is neither above
// nor below it.
inline bool TriggerFires(const TriggerSettings& trigger, const PreviousFrame& previous,
                         double volts, uint8_t flag) {
  const double threshold = trigger.triggerThreshold;
  switch (trigger.triggerMode) {
    case kTriggerNone:
      return true;
    case kTriggerLevelHigh:
      return volts > threshold;
    case kTriggerLevelLow:
      return volts < threshold;
    case kTriggerSlopeRising:
      return previous.volts <= threshold && volts > threshold;
    case kTriggerSlopeFalling:
      return previous.volts >= threshold && volts < threshold;
    case kTriggerEdgeOn:
      return previous.flag == 0 && flag == 1;
    case kTriggerEdgeOff:
      return previous.flag == 1 && flag == 0;
    default:
      return false;
  }
}

// Sends the start command, opens the stream and reads frames until the
// trigger fires; then gives true with previous set to the trigger frame (the
// priming frame is the previous one of the first frame examined). Gives false
// when the run must end, with result holding its status: the failure, or 0 on
// stop or when the wait limit ran out. The caller stops and purges either way.
bool StartAndSearchTrigger(SampleStream& stream, FT_HANDLE handle, const CalibrationCurve& curve,
                           const TriggerSettings& trigger, const std::atomic<int32_t>* stopRequest,
                           PreviousFrame& previous, DeviceStatus& result);

// Where a step of the stream ends the run: the status to return.
inline DeviceStatus EndOfStream(SampleStream::Step step, const SampleStream& stream) {
  return step == SampleStream::Step::Failed ? stream.failure() : kDeviceOk;
}

// What both procedures do around their recording: the curve, the stream, and the stop
// command and purge on every way out. record(stream, curve) gives the status.
template <typename Record>
DeviceStatus RunRecording(const Driver& driver, FT_HANDLE handle,
                          const CalibrationBlock& calibration, Record record) {
  const CalibrationCurve curve = BuildCalibrationCurve(calibration);
  SampleStream stream(driver);
  const DeviceStatus status = record(stream, curve);
  (void)StopAndPurge(driver, handle);
  return status;
}

}  // namespace ktv
