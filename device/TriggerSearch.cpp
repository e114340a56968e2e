/*
 * Each frame passes from the stream through the calibration curve to the range and the trigger
 * test, then becomes the previous frame of the next test.
 */
#include "device/TriggerSearch.h"

#include "device/DeviceLink.h"

namespace ktv {

bool StartAndSearchTrigger(SampleStream& stream, FT_HANDLE handle, const CalibrationCurve& curve,
                           const TriggerSettings& trigger, const std::atomic<int32_t>* stopRequest,
                           PreviousFrame& previous, DeviceStatus& result) {
  result = SendStartCommand(stream.driver(), handle);
  if (result != kDeviceOk) {
    return false;
  }
  SampleFrame priming;
  result = stream.Open(handle, priming);
  if (result != kDeviceOk) {
    return false;
  }
  previous = {CodeToVolts(curve, priming.code), priming.flag};
  SignalRange* const range = trigger.waitingRange;
  if (range != nullptr) {
    range->Add(previous.volts);
  }
  uint32_t waitLeft = trigger.triggerWaitLimit;
  SampleFrame frame;
  for (;;) {
    const SampleStream::Step step = stream.NextFrame(stopRequest, frame);
    if (step != SampleStream::Step::Frame) {
      result = EndOfStream(step, stream);
      return false;
    }
    const double volts = CodeToVolts(curve, frame.code);
    if (range != nullptr) {
      range->Add(volts);
    }
    const bool fired = TriggerFires(trigger, previous, volts, frame.flag);
    previous = {volts, frame.flag};
    // With a limit of 3 the third frame is the last one examined, and it may still fire. A limit
    // of 0 is neither matched here nor lowered below, so the search has no end of its own.
    if (waitLeft == 1 && !fired) {
      result = kDeviceOk;
      return false;
    }
    if (waitLeft != 0) {
      --waitLeft;
    }
    // Looked at before fired: a stop seen on the trigger frame wins, and the trigger is not
    // announced.
    if (StopRequested(stopRequest)) {
      result = kDeviceOk;
      return false;
    }
    if (fired) {
      if (trigger.fired != nullptr) {
        trigger.fired->store(true, std::memory_order_release);
      }
      return true;
    }
  }
}

}  // namespace ktv
