/*
 * Feeds NextFrame from the driver's receive queue, with queued_ as a running estimate of the bytes
 * left there. Open has to succeed first, because it stores the handle and fills the first block.
 * Refill then replaces the block once its frames are used up, and asks the driver for a new count
 * only when the estimate falls short.
 */
#include "device/SampleStream.h"

#include "device/DeviceLink.h"

namespace ktv {

DeviceStatus SampleStream::Open(FT_HANDLE handle, SampleFrame& priming) {
  handle_ = handle;
  queued_ = 0;
  next_ = 0;
  left_ = 0;
  uint8_t retries = kWaitPolls;
  for (;;) {
    const FT_STATUS status = driver_.ft.GetQueueStatus(handle_, &queued_);
    if (status != FT_OK) {
      return status;
    }
    // Tested before the retry check, so data found by the eleventh and last query still counts.
    if (queued_ >= kFrameBytes + kBlockBytes) {
      break;
    }
    if (retries == 0) {
      return kCommunicationFailure;
    }
    driver_.clock.SleepMs(kPollSleepMs);
    --retries;
  }
  std::array<uint8_t, kFrameBytes> first{};
  DeviceStatus status = Transact(driver_, handle_, nullptr, 0, first.data(), kFrameBytes);
  if (status != kDeviceOk) {
    return status;
  }
  queued_ -= kFrameBytes;
  status = Transact(driver_, handle_, nullptr, 0, block_.data(), kBlockBytes);
  if (status != kDeviceOk) {
    return status;
  }
  // With 7003 bytes queued, 4000 remain here, so the next Refill reads its block without polling.
  queued_ -= kBlockBytes;
  left_ = kFramesPerBlock;
  priming = DecodeFrame(first.data());
  return kDeviceOk;
}

SampleStream::Step SampleStream::Refill(const std::atomic<int32_t>* stopRequest) {
  uint8_t retries = kWaitPolls;
  // A poll's new count is only compared at the top of the next pass, so once
  // ten sleeps are spent the wait fails even if that last poll found enough.
  while (queued_ < kBlockBytes) {
    const FT_STATUS status = driver_.ft.GetQueueStatus(handle_, &queued_);
    if (status != FT_OK) {
      return Fail(status);
    }
    // Seen only while waiting; a backlog of full blocks is delivered first.
    if (StopRequested(stopRequest)) {
      return Step::Stopped;
    }
    if (retries == 0) {
      return Fail(kCommunicationFailure);
    }
    driver_.clock.SleepMs(kPollSleepMs);
    --retries;
  }
  const DeviceStatus status = Transact(driver_, handle_, nullptr, 0, block_.data(), kBlockBytes);
  if (status != kDeviceOk) {
    return Fail(status);
  }
  queued_ -= kBlockBytes;
  next_ = 0;
  left_ = kFramesPerBlock;
  return Step::Frame;
}

}  // namespace ktv
