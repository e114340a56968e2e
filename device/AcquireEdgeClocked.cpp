/*
 * Records one sample in volts at each flag transition in the chosen direction once the trigger has
 * fired. Two entry points check their arguments, then hand RunRecording a lambda that runs the
 * same loop over the stream with the calibration curve. One entry point stores into a caller's
 * array through a StoreSink and publishes the count; the other passes samples to the caller's own
 * sink and can also bound the run in frames.
 */
#include "device/AcquisitionEngine.h"
#include "device/CalibrationCurve.h"
#include "device/DeviceLink.h"
#include "device/SampleStream.h"
#include "device/StoreSink.h"
#include "device/TriggerSearch.h"

namespace ktv {
namespace {

template <typename Sink>
DeviceStatus RecordEdgeClocked(SampleStream& stream, FT_HANDLE handle, Sink& sink, uint8_t edge,
                               int64_t sampleCount, uint32_t edgeWaitLimit, int64_t frameLimit,
                               const CalibrationCurve& curve, const TriggerSettings& trigger,
                               const std::atomic<int32_t>* stopRequest) {
  // Filled by the trigger search; the loop needs the trigger frame's flag from it.
  PreviousFrame previous;
  DeviceStatus result = kDeviceOk;
  if (!StartAndSearchTrigger(stream, handle, curve, trigger, stopRequest, previous, result)) {
    return result;
  }
  // The trigger frame is not stored; its flag is the one the first edge starts from.
  const uint8_t fromFlag = edge == 0 ? 0 : 1;
  // Reaching the count, the frame limit or the edge wait, a sink that gives false and a stop
  // request all return kDeviceOk, so the status does not tell them apart.
  int64_t remaining = sampleCount;
  // The first edge waits for the tighter of the two limits; 0 is none.
  const uint32_t firstLimit = trigger.firstEdgeWaitLimit;
  // With firstLimit 50, an edgeWaitLimit of 0 gives 50 and one of 20 gives 20; with firstLimit 0
  // the edgeWaitLimit stands.
  uint32_t waitLeft = firstLimit != 0 && (edgeWaitLimit == 0 || firstLimit < edgeWaitLimit)
                          ? firstLimit
                          : edgeWaitLimit;
  uint8_t previousFlag = previous.flag;
  int64_t framesLeft = frameLimit;
  SampleFrame frame;
  while (remaining > 0 && framesLeft-- > 0) {
    const SampleStream::Step step = stream.NextFrame(stopRequest, frame);
    if (step != SampleStream::Step::Frame) {
      return EndOfStream(step, stream);
    }
    // For edge 0 and a trigger frame flag of 0, the flags 1, 1, 0, 1 store the first and the
    // fourth frame: a flag that stays up is not a second edge.
    const bool transition = previousFlag == fromFlag && frame.flag != fromFlag;
    previousFlag = frame.flag;
    if (transition) {
      --remaining;
      if (!sink.Put(CodeToVolts(curve, frame.code))) {
        return kDeviceOk;
      }
      // From the first edge on, only edgeWaitLimit counts, afresh after each transition.
      waitLeft = edgeWaitLimit;
    } else {
      // Tested before the decrement because 0 means no limit, so a running count must not reach
      // it. From 3, the third frame in a row without a transition ends the run.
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

// The flag is the clock, so the edge triggers that watch it are refused.
bool EdgeArgumentsValid(uint8_t edge, const TriggerSettings& trigger) {
  return edge <= 1 && trigger.triggerMode != kTriggerEdgeOn &&
         trigger.triggerMode != kTriggerEdgeOff;
}

}  // namespace

// A sampleCount of 0 or less stores nothing: the count is tested before
// every frame, so the run ends right after the trigger.
DeviceStatus AcquireEdgeClocked(const Driver& driver, FT_HANDLE handle, double* store,
                                EdgeClockSettings edgeClock, std::atomic<int32_t>* acquiredCount,
                                CalibrationBlock calibration, TriggerSettings trigger,
                                const std::atomic<int32_t>* stopRequest) {
  if (!EdgeArgumentsValid(edgeClock.edge, trigger) || edgeClock.sampleCount > kSampleCapacity ||
      store == nullptr || acquiredCount == nullptr) {
    return kInvalidArgument;
  }
  StoreSink sink(store, acquiredCount);
  return RunRecording(
      driver, handle, calibration, [&](SampleStream& stream, const CalibrationCurve& curve) {
        // INT64_MAX frames is in effect no frame limit.
        return RecordEdgeClocked(stream, handle, sink, edgeClock.edge, edgeClock.sampleCount,
                                 edgeClock.edgeWaitLimit, INT64_MAX, curve, trigger, stopRequest);
      });
}

DeviceStatus AcquireEdgeClockedInto(const Driver& driver, FT_HANDLE handle, SampleSink& sink,
                                    uint8_t edge, int64_t sampleCount, uint32_t edgeWaitLimit,
                                    CalibrationBlock calibration, TriggerSettings trigger,
                                    const std::atomic<int32_t>* stopRequest, int64_t frameLimit) {
  // sampleCount has no upper bound here, and a frameLimit of 0 or less stores nothing.
  if (!EdgeArgumentsValid(edge, trigger)) {
    return kInvalidArgument;
  }
  return RunRecording(
      driver, handle, calibration, [&](SampleStream& stream, const CalibrationCurve& curve) {
        return RecordEdgeClocked(stream, handle, sink, edge, sampleCount, edgeWaitLimit, frameLimit,
                                 curve, trigger, stopRequest);
      });
}

}  // namespace ktv
