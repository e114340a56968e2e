/*
 * Records every clockDivider-th frame, counted from the trigger frame, which is itself the first
 * sample. Both entry points check their arguments before RunRecording starts, then run the same
 * template loop into an array or a sink. A full count, a stop request or a refusing sink ends the
 * run as kDeviceOk; a stream that gives no frame ends it with the status from EndOfStream.
 */
#include "device/AcquisitionEngine.h"
#include "device/CalibrationCurve.h"
#include "device/DeviceLink.h"
#include "device/SampleStream.h"
#include "device/StoreSink.h"
#include "device/TriggerSearch.h"

namespace ktv {
namespace {

// A template, so the window's store is filled without a call through the interface.
template <typename Sink>
DeviceStatus RecordInternalClock(SampleStream& stream, FT_HANDLE handle, Sink& sink,
                                 int32_t clockDivider, int64_t sampleCount,
                                 const CalibrationCurve& curve, const TriggerSettings& trigger,
                                 const std::atomic<int32_t>* stopRequest) {
  PreviousFrame triggerFrame;
  DeviceStatus result = kDeviceOk;
  if (!StartAndSearchTrigger(stream, handle, curve, trigger, stopRequest, triggerFrame, result)) {
    return result;
  }
  if (!sink.Put(triggerFrame.volts)) {
    return kDeviceOk;
  }
  // The trigger frame has used one of the count, so a sampleCount of 1 reads no further frame.
  int64_t remaining = sampleCount - 1;
  int32_t countdown = clockDivider;
  SampleFrame frame;
  while (remaining > 0) {
    const SampleStream::Step step = stream.NextFrame(stopRequest, frame);
    if (step != SampleStream::Step::Frame) {
      return EndOfStream(step, stream);
    }
    // With a divider of 3 and a count of 3, the countdown reaches 0 on frames 3 and 6 after the
    // trigger, so six more frames are read. The stop request is polled on skipped frames too, or a
    // large divider would delay the stop until the next stored sample.
    if (--countdown != 0) {
      if (StopRequested(stopRequest)) {
        return kDeviceOk;
      }
      continue;
    }
    countdown = clockDivider;
    --remaining;
    // Put comes first in the condition, so a sample already due is still handed over when a stop
    // request arrives with it.
    if (!sink.Put(CodeToVolts(curve, frame.code)) || StopRequested(stopRequest)) {
      return kDeviceOk;
    }
  }
  return kDeviceOk;
}

}  // namespace

// sampleCount 0 is refused rather than run: the trigger frame is always
// stored, and an instrument started for nothing is a run the user never asked for.
DeviceStatus AcquireInternalClock(const Driver& driver, FT_HANDLE handle, double* store,
                                  int32_t clockDivider, int32_t sampleCount,
                                  std::atomic<int32_t>* acquiredCount, CalibrationBlock calibration,
                                  TriggerSettings trigger,
                                  const std::atomic<int32_t>* stopRequest) {
  // The loop relies on a divider of at least 1: a countdown starting at 0 would step to -1 and
  // miss the test for 0.
  if (clockDivider < 1 || sampleCount < 1 || sampleCount > kSampleCapacity || store == nullptr ||
      acquiredCount == nullptr) {
    return kInvalidArgument;
  }
  StoreSink sink(store, acquiredCount);
  return RunRecording(driver, handle, calibration,
                      [&](SampleStream& stream, const CalibrationCurve& curve) {
                        return RecordInternalClock(stream, handle, sink, clockDivider, sampleCount,
                                                   curve, trigger, stopRequest);
                      });
}

DeviceStatus AcquireInternalClockInto(const Driver& driver, FT_HANDLE handle, SampleSink& sink,
                                      int32_t clockDivider, int64_t sampleCount,
                                      CalibrationBlock calibration, TriggerSettings trigger,
                                      const std::atomic<int32_t>* stopRequest) {
  // No upper bound on the count here, since the samples go to a sink and not to an array of fixed
  // capacity.
  if (clockDivider < 1 || sampleCount < 1) {
    return kInvalidArgument;
  }
  return RunRecording(driver, handle, calibration,
                      [&](SampleStream& stream, const CalibrationCurve& curve) {
                        return RecordInternalClock(stream, handle, sink, clockDivider, sampleCount,
                                                   curve, trigger, stopRequest);
                      });
}

}  // namespace ktv
