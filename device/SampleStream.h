#pragma once

// Brings the instrument's frames in from the driver's receive queue, one
// fixed block of 1000 frames at a time. Polls the queue only when a block is
// used up and the last known count is below a block; allocates nothing.

#include <array>
#include <atomic>
#include <cstdint>

#include "device/DeviceStatus.h"
#include "device/Driver.h"
#include "device/SampleFrame.h"

namespace ktv {

class SampleStream {
 public:
  static constexpr uint32_t kFramesPerBlock = 1000;
  static constexpr uint32_t kBlockBytes = kFramesPerBlock * kFrameBytes;
  static constexpr uint8_t kWaitPolls = 10;
  static constexpr uint32_t kPollSleepMs = 16;

  enum class Step : uint8_t { Frame, Stopped, Failed };

  explicit SampleStream(const Driver& driver) : driver_(driver) {}

  // Right after the start command: waits (without looking at the stop
  // request) for the priming frame and a whole block, reads both, and gives
  // the priming frame.
  DeviceStatus Open(FT_HANDLE handle, SampleFrame& priming);

  // The next frame, or Stopped when the stop request (null: never) was seen
  // while waiting for data, or Failed with the status in failure().
  Step NextFrame(const std::atomic<int32_t>* stopRequest, SampleFrame& frame) {
    if (left_ == 0) {
      const Step refilled = Refill(stopRequest);
      if (refilled != Step::Frame) {
        return refilled;
      }
    }
    frame = DecodeFrame(&block_[kFrameBytes * next_]);
    ++next_;
    --left_;
    return Step::Frame;
  }

  DeviceStatus failure() const { return failure_; }
  const Driver& driver() const { return driver_; }

 private:
  Step Refill(const std::atomic<int32_t>* stopRequest);
  Step Fail(DeviceStatus status) {
    failure_ = status;
    return Step::Failed;
  }

  const Driver& driver_;
  FT_HANDLE handle_ = nullptr;
  uint32_t queued_ = 0;  // bytes believed to wait in the receive queue
  uint32_t next_ = 0;
  uint32_t left_ = 0;
  DeviceStatus failure_ = kDeviceOk;
  std::array<uint8_t, kBlockBytes> block_{};
};

// The stop flag is written by the user-interface thread; nothing else is
// published through it, so a relaxed look is enough.
inline bool StopRequested(const std::atomic<int32_t>* stopRequest) {
  return stopRequest != nullptr && stopRequest->load(std::memory_order_relaxed) == 1;
}

}  // namespace ktv
