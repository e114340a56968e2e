/*
 * Opens an instrument over a real or simulated driver and runs its acquisitions one at a time on a
 * worker thread. Start joins the previous worker, resets the result and launches the next; the
 * worker stores its status and fault under mutex_ and wakes the waiters, and Join hands the status
 * back. Where both locks are needed, lifeMutex_ comes first and mutex_ is held only briefly, so
 * the worker can finish while another thread joins it.
 */
#include "python/ScriptInstrument.h"

#include "device/DeviceFailure.h"
#include "device/DeviceLink.h"
#include "device/DriverBackend.h"

namespace ktv::python {

std::unique_ptr<Backend> Backend::Make(const std::optional<SimulationSetup>& setup,
                                       std::string& error) {
  // The clock comes first because the driver backend is built on it.
  std::unique_ptr<Clock> clock = MakeBackendClock(setup);
  std::unique_ptr<Ftd2xx> ft = MakeDriverBackend(setup, *clock, error);
  if (ft == nullptr) {
    return nullptr;
  }
  return std::unique_ptr<Backend>(new Backend(std::move(clock), std::move(ft)));
}

bool Backend::instant() const {
  return dynamic_cast<const InstantClock*>(clock_.get()) != nullptr;
}

std::unique_ptr<ScriptInstrument> ScriptInstrument::Open(
    const std::optional<SimulationSetup>& setup, const std::optional<std::string>& serialText,
    std::string& message, std::optional<DeviceStatus>& status) {
  std::unique_ptr<Backend> backend = Backend::Make(setup, message);
  if (backend == nullptr) {
    status.reset();
    return nullptr;
  }
  // Without a serial the first KTV-58 listed is opened, and that is the one it names.
  const std::string serial =
      serialText ? *serialText : FirstListedInstrumentSerial(backend->driver());
  FT_HANDLE handle = nullptr;
  CalibrationBlock calibration;
  const DeviceStatus opened = OpenInstrument(
      backend->driver(), serialText ? serialText->c_str() : nullptr, handle, calibration, message);
  if (opened != kDeviceOk) {
    // A status is given only from here on: without a driver library there is none to report.
    status = opened;
    return nullptr;
  }
  return std::unique_ptr<ScriptInstrument>(
      new ScriptInstrument(std::move(backend), handle, calibration, serial));
}

ScriptInstrument::~ScriptInstrument() {
  Close();
}

void ScriptInstrument::Start(const AcquisitionPlan& plan, std::shared_ptr<SampleSink> sink) {
  const std::lock_guard life(lifeMutex_);
  JoinLocked();
  {
    std::lock_guard lock(mutex_);
    status_ = kDeviceOk;
    linkFault_ = LinkFault::kNone;
  }
  // Close marks the instrument before it takes the lock: either it sees this worker and
  // stops it, or the worker never starts.
  if (!open_.load()) {
    return;
  }
  // Cleared only after the join above, since the previous worker may have been polling it until
  // then.
  stop_.store(0);
  {
    std::lock_guard lock(mutex_);
    ended_ = false;
  }
  worker_ = std::thread([this, plan, sink = std::move(sink)] {
    const DeviceStatus status =
        AcquireByClockDivider(backend_->driver(), handle_, *sink, plan.clockDivider, plan.count,
                              calibration_, plan.trigger, &stop_, plan.frameLimit);
    // The fault is fetched before ended_ is set, so a woken waiter finds status and fault
    // complete.
    const LinkFault fault =
        status != kDeviceOk ? TakeLinkFault(backend_->driver(), handle_) : LinkFault::kNone;
    std::lock_guard lock(mutex_);
    ended_ = true;
    status_ = status;
    linkFault_ = fault;
    changed_.notify_all();
  });
}

void ScriptInstrument::Wake() {
  // Without the lock, a notification could fall between a waiter's look at ready() and its sleep,
  // and be lost.
  std::lock_guard lock(mutex_);
  changed_.notify_all();
}

bool ScriptInstrument::ended() const {
  std::lock_guard lock(mutex_);
  return ended_;
}

void ScriptInstrument::JoinLocked() {
  if (worker_.joinable()) {
    worker_.join();
  }
}

DeviceStatus ScriptInstrument::Join() {
  {
    const std::lock_guard life(lifeMutex_);
    JoinLocked();
  }
  std::lock_guard lock(mutex_);
  return status_;
}

LinkFault ScriptInstrument::linkFault() const {
  std::lock_guard lock(mutex_);
  return linkFault_;
}

void ScriptInstrument::Close() {
  open_.store(false);
  const std::lock_guard life(lifeMutex_);
  // A second Close, such as the destructor's after an explicit one, ends here.
  if (handle_ == nullptr) {
    return;
  }
  // Stop, join, then close: the worker uses the handle until it returns.
  RequestStop();
  JoinLocked();
  CloseDevice(backend_->driver(), handle_);
  handle_ = nullptr;
}

}  // namespace ktv::python
