#include "device/AcquisitionEngine.h"
#include "device/CalibrationCurve.h"
#include "device/DeviceLink.h"
#include "device/SampleStream.h"
#include "device/TriggerSearch.h"

namespace ktv {
namespace {

DeviceStatus RecordInternalClock(SampleStream& stream, FT_HANDLE handle, double* store,
                                 int32_t clockDivider, int32_t sampleCount,
                                 std::atomic<int32_t>* acquiredCount, const CalibrationCurve& curve,
                                 const TriggerSettings& trigger,
                                 const std::atomic<int32_t>* stopRequest) {
  PreviousFrame triggerFrame;
  DeviceStatus result = kDeviceOk;
  if (!StartAndSearchTrigger(stream, handle, curve, trigger, stopRequest, triggerFrame, result)) {
    return result;
  }
  // One writer: the count is ours until we return.
  int32_t published = acquiredCount->load(std::memory_order_relaxed);
  int32_t index = 0;
  // The monitor reads samples below acquiredCount, so store first, then publish.
  store[index++] = triggerFrame.volts;
  acquiredCount->store(++published, std::memory_order_release);
  int32_t remaining = sampleCount - 1;
  int32_t countdown = clockDivider;
  SampleFrame frame;
  while (remaining > 0) {
    const SampleStream::Step step = stream.NextFrame(stopRequest, frame);
    if (step != SampleStream::Step::Frame) {
      return EndOfStream(step, stream);
    }
    if (--countdown != 0) {
      if (StopRequested(stopRequest)) {
        return kDeviceOk;
      }
      continue;
    }
    countdown = clockDivider;
    store[index++] = CodeToVolts(curve, frame.code);
    --remaining;
    acquiredCount->store(++published, std::memory_order_release);
    if (StopRequested(stopRequest)) {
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
  if (clockDivider < 1 || sampleCount < 1 || sampleCount > kSampleStoreCapacity ||
      store == nullptr || acquiredCount == nullptr) {
    return kInvalidArgument;
  }
  const CalibrationCurve curve = BuildCalibrationCurve(calibration);
  SampleStream stream(driver);
  const DeviceStatus status = RecordInternalClock(stream, handle, store, clockDivider, sampleCount,
                                                  acquiredCount, curve, trigger, stopRequest);
  (void)StopAndPurge(driver, handle);
  return status;
}

}  // namespace ktv
