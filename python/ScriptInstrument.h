#pragma once

// One instrument opened for a script, for as long as the script holds it, and the one
// acquisition it runs at a time. The acquisition runs on a worker thread of its own, so
// the thread that asked can wait for it without holding Python's lock, look at Python's
// signals while it waits, and take the samples as they come. No Python in here.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "device/AcquisitionEngine.h"
#include "device/CalibrationBlock.h"
#include "device/Clock.h"
#include "device/DeviceStatus.h"
#include "device/Driver.h"
#include "device/Ftd2xx.h"
#include "device/SampleSink.h"
#include "device/backends/simulated/SimulationSetup.h"

namespace ktv::python {

// What one acquisition takes: the clock, how long, the trigger.
struct AcquisitionPlan {
  int32_t clockDivider = 1;
  int64_t count = INT64_MAX;
  int64_t frameLimit = INT64_MAX;  // an edge clock's frames after the trigger frame
  TriggerSettings trigger;
};

// The driver backend a --simulate setup (none: real USB) names, with the clock it runs on.
class Backend {
 public:
  // Null with the message (the driver library could not be loaded) in error.
  static std::unique_ptr<Backend> Make(const std::optional<SimulationSetup>& setup,
                                       std::string& error);
  const Driver& driver() const { return driver_; }
  // A simulation at pace=max: it streams as fast as it is read, so it may wait for a reader.
  bool instant() const;

 private:
  Backend(std::unique_ptr<Clock> clock, std::unique_ptr<Ftd2xx> ft)
      : clock_(std::move(clock)), ft_(std::move(ft)), driver_{*ft_, *clock_} {}
  std::unique_ptr<Clock> clock_;
  std::unique_ptr<Ftd2xx> ft_;
  Driver driver_;
};

class ScriptInstrument {
 public:
  // Opens the instrument of serialText (none: the first listed) and reads its calibration.
  // Null on failure, with the two lines to tell and the status (none where the driver
  // library itself is missing).
  static std::unique_ptr<ScriptInstrument> Open(const std::optional<SimulationSetup>& setup,
                                                const std::optional<std::string>& serialText,
                                                std::string& message,
                                                std::optional<DeviceStatus>& status);
  ScriptInstrument(const ScriptInstrument&) = delete;
  ScriptInstrument& operator=(const ScriptInstrument&) = delete;
  ~ScriptInstrument();

  const CalibrationBlock& calibration() const { return calibration_; }
  // The serial number opened: the one asked for, or the first listed.
  const std::string& serial() const { return serial_; }
  bool instant() const { return backend_->instant(); }
  // False from the moment Close begins, in any thread.
  bool open() const { return open_.load(); }

  // One recording or stream at a time: the first to claim the instrument has it until it
  // releases it; false while another has it.
  bool Claim() { return !claimed_.exchange(true); }
  void Release() { claimed_.store(false); }

  // Runs plan into sink on the worker thread, once the previous acquisition has ended
  // (its stop and purge may outlast its last sample). The sink is kept until then. Once
  // Close has begun nothing runs: the acquisition ends at once, with no sample and no fault.
  void Start(const AcquisitionPlan& plan, std::shared_ptr<SampleSink> sink);
  // Waits up to timeout for ready() or the acquisition's end; true when either holds.
  // ready is asked with the lock held that Wake takes.
  template <typename Ready>
  bool WaitFor(std::chrono::milliseconds timeout, Ready ready) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return ended_ || ready(); });
  }
  // Tells a waiter that ready() may hold now; a sink calls it from the worker thread.
  void Wake();
  // The stop request the acquisition polls; a sink that waits for room looks at it too.
  const std::atomic<int32_t>& stopRequest() const { return stop_; }
  void RequestStop() { stop_.store(1); }
  bool ended() const;
  // Waits for the acquisition to end; its status (kDeviceOk when none ran). Any thread.
  DeviceStatus Join();
  // What the backend told of the last acquisition's failure, once it ended.
  LinkFault linkFault() const;
  // Stops and waits for any acquisition, then closes the instrument; from any thread, also
  // while another records or waits for the recording's end.
  void Close();

 private:
  void JoinLocked();

  ScriptInstrument(std::unique_ptr<Backend> backend, FT_HANDLE handle,
                   const CalibrationBlock& calibration, std::string serial)
      : backend_(std::move(backend)),
        handle_(handle),
        calibration_(calibration),
        serial_(std::move(serial)) {}

  std::unique_ptr<Backend> backend_;
  FT_HANDLE handle_ = nullptr;  // with lifeMutex_
  CalibrationBlock calibration_;
  std::string serial_;

  // The worker, its handle and whether it may start: a recording's thread and one that
  // closes the instrument may start, join and close at once. Never taken by the worker.
  std::mutex lifeMutex_;
  std::atomic<bool> open_{true};
  std::atomic<bool> claimed_{false};
  std::thread worker_;
  std::atomic<int32_t> stop_{0};
  // Guards ended_, status_ and linkFault_, and orders a sink's Wake with a waiter's look.
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool ended_ = true;
  DeviceStatus status_ = kDeviceOk;
  LinkFault linkFault_ = LinkFault::kNone;
};

}  // namespace ktv::python
