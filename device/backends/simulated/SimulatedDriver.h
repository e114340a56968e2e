#pragma once

// Simulated KTV-58 instruments behind the driver boundary. Frames are not
// made by a thread: every call works out from the clock what the instrument
// has sent by now, so a virtual clock gives exact, repeatable pacing.

#include <array>
#include <memory>
#include <mutex>
#include <vector>

#include "device/Clock.h"
#include "device/Ftd2xx.h"
#include "device/Ktv58Protocol.h"
#include "device/backends/simulated/SimulatedCalibration.h"
#include "device/backends/simulated/SimulationSetup.h"

namespace ktv {

class SimulatedDriver final : public Ftd2xx {
 public:
  // The clock must outlive the driver.
  SimulatedDriver(const SimulationSetup& setup, Clock& clock);
  ~SimulatedDriver() override;

  FT_STATUS ListDevices(void* arg1, void* arg2, uint32_t flags) override;
  FT_STATUS OpenEx(const char* arg, uint32_t flags, FT_HANDLE* handle) override;
  FT_STATUS ResetDevice(FT_HANDLE handle) override;
  FT_STATUS SetBaudRate(FT_HANDLE handle, uint32_t baud) override;
  FT_STATUS Purge(FT_HANDLE handle, uint32_t mask) override;
  FT_STATUS SetTimeouts(FT_HANDLE handle, uint32_t readMs, uint32_t writeMs) override;
  FT_STATUS SetUSBParameters(FT_HANDLE handle, uint32_t inSize, uint32_t outSize) override;
  FT_STATUS ReadEE(FT_HANDLE handle, uint32_t wordOffset, uint16_t* value) override;
  FT_STATUS Write(FT_HANDLE handle, const void* data, uint32_t size, uint32_t* written) override;
  FT_STATUS Read(FT_HANDLE handle, void* data, uint32_t size, uint32_t* read) override;
  FT_STATUS GetQueueStatus(FT_HANDLE handle, uint32_t* queued) override;
  FT_STATUS Close(FT_HANDLE handle) override;
  std::vector<UnopenableDevice> UnopenableDevices() override;

 private:
  struct Instrument {
    SimulatedInstrumentSetup setup;
    SimulatedCalibration calibration;
    std::array<uint16_t, kEepromWords> eeprom;
    bool open = false;
    bool unplugged = false;  // latched: the device never comes back
    bool started = false;    // a start byte was seen
    bool streaming = false;
    uint64_t startNs = 0;
    uint64_t frozenFrames = 0;  // frames sent before the stop byte
    uint64_t readBytes = 0;     // stream bytes read or purged since the start
    uint32_t readTimeoutMs = 500;
  };

  uint64_t FramesSent(const Instrument& instrument, uint64_t nowNs) const;
  uint64_t QueuedBytes(const Instrument& instrument, uint64_t nowNs) const;
  // The open instrument behind handle with its faults brought up to now, or
  // null with the status to return.
  Instrument* Use(FT_HANDLE handle, uint64_t nowNs, FT_STATUS& status);
  std::vector<Instrument*> Listed();

  Clock& clock_;
  // Guards every Instrument; Read sleeps without it.
  std::mutex mutex_;
  std::vector<std::unique_ptr<Instrument>> instruments_;
};

}  // namespace ktv
