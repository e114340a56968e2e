#pragma once

// The scripted test fake of the driver boundary: devices with a description,
// a serial text, EEPROM words and a byte stream; every call recorded; any
// call made to fail. Otherwise as strict as the real backends: the same
// argument rules, and a read waits for its bytes up to the read time-out.
// It shares a VirtualClock with the code under test, so a
// stream paced by the clock arrives as the code sleeps, in no real time.
// Single-threaded by design, like the VirtualClock.

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "device/CalibrationBlock.h"
#include "device/Clock.h"
#include "device/Ftd2xx.h"
#include "device/Ktv58Protocol.h"

namespace ktv {

enum class FtCall : uint8_t {
  ListDevices,
  OpenEx,
  ResetDevice,
  SetBaudRate,
  Purge,
  SetTimeouts,
  SetUSBParameters,
  ReadEE,
  Write,
  Read,
  GetQueueStatus,
  Close,
};
inline constexpr std::size_t kFtCallKinds = 12;

const char* FtCallName(FtCall call);

struct ScriptedDevice {
  std::string description = kInstrumentDescription;
  std::string serial = "1001";
  std::array<uint16_t, kEepromWords> eeprom{};
  // What the instrument sends after the start command, in order.
  std::vector<uint8_t> stream;
  // The stream starts over at its end, for ever (benchmarks).
  bool loopStream = false;
  // 0: the whole stream is there at once after the start command; otherwise
  // bytes arrive at this rate of the virtual clock (150 is the base rate).
  uint32_t bytesPerMs = 0;
  // Streaming from the open on, as an instrument whose recorder was killed
  // before it could send the stop command.
  bool streamingAtOpen = false;
};

struct RecordedCall {
  FtCall call;
  std::vector<int64_t> args;  // handles as device index + 1; Write: the bytes
  std::string text;           // OpenEx: the text
};

class ScriptedDriver final : public Ftd2xx {
 public:
  // What a handle waits in Read until SetTimeouts says otherwise, as the driver.
  static constexpr uint32_t kDefaultReadTimeoutMs = 500;

  explicit ScriptedDriver(VirtualClock& clock) : clock_(clock) {}

  // Gives the device's index.
  std::size_t AddDevice(ScriptedDevice device);
  ScriptedDevice& device(std::size_t index) { return devices_[index].script; }
  // Writes the block into the EEPROM words of the calibration, low byte first.
  static void PutCalibration(ScriptedDevice& device, const CalibrationBlock& block);

  // The nth call (1-based) of that kind fails with status; nth 0: every
  // call; andLater: the nth and every later one (an unplugged device).
  void FailCall(FtCall call, FT_STATUS status, uint32_t nth = 0, bool andLater = false);
  // The nth Read or Write (1-based) moves at most bytes bytes.
  void ShortTransfer(FtCall call, uint32_t nth, uint32_t bytes);
  // Values GetQueueStatus reports, one per call, before it reports the truth.
  void ScriptQueueStatus(std::vector<uint32_t> values);
  // Runs before each call is carried out (after it is recorded), e.g. to
  // raise a stop request at an exact point.
  void OnCall(std::function<void(const RecordedCall&, uint32_t nthOfKind)> hook);
  // What TakeLinkFault tells next, once.
  void SetLinkFault(LinkFault fault) { linkFault_ = fault; }
  // Off for benchmarks: recording allocates.
  void SetRecording(bool on) { recording_ = on; }

  const std::vector<RecordedCall>& calls() const { return calls_; }
  std::vector<std::string> CallNames() const;
  uint32_t CallCount(FtCall call) const { return counts_[static_cast<std::size_t>(call)]; }
  bool IsOpen(std::size_t index) const { return devices_[index].open; }
  uint64_t BytesRead(std::size_t index) const { return devices_[index].readTotal; }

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
  LinkFault TakeLinkFault(FT_HANDLE) override {
    return std::exchange(linkFault_, LinkFault::kNone);
  }

 private:
  struct Fault {
    FtCall call;
    FT_STATUS status;
    uint32_t nth;
    bool andLater;
  };
  struct DeviceState {
    ScriptedDevice script;
    bool open = false;
    bool streaming = false;
    uint64_t startNs = 0;
    uint64_t producedBeforeStart = 0;  // bytes produced by earlier streaming spells
    uint64_t consumed = 0;             // bytes read or purged away
    uint64_t readTotal = 0;            // bytes handed out by Read
    uint32_t readTimeoutMs = kDefaultReadTimeoutMs;
  };

  // Counts and records the call, runs the hook, and gives its injected failure (FT_OK: none).
  FT_STATUS Enter(FtCall call, std::initializer_list<int64_t> args, const char* text = nullptr);
  // The configuration calls: no effect beyond the argument rules (refused: what
  // they said) and the handle.
  FT_STATUS Configure(FtCall call, std::initializer_list<int64_t> args, FT_HANDLE handle,
                      FT_STATUS refused = FT_OK);
  DeviceState* Find(FT_HANDLE handle);
  uint64_t Produced(const DeviceState& device) const;
  uint64_t Available(const DeviceState& device) const { return Produced(device) - device.consumed; }
  // How long until total bytes of the stream have been produced; kEndless when they never will.
  uint64_t NsUntilProduced(const DeviceState& device, uint64_t total) const;
  void CopyStream(const DeviceState& device, uint8_t* out, uint32_t size) const;

  VirtualClock& clock_;
  std::vector<DeviceState> devices_;
  std::vector<Fault> faults_;
  struct ShortMove {
    FtCall call;
    uint32_t nth;
    uint32_t bytes;
  };
  uint32_t LimitTransfer(FtCall call, uint32_t size) const;
  std::vector<ShortMove> shortMoves_;
  std::vector<uint32_t> queueScript_;
  std::size_t queueScriptNext_ = 0;
  std::function<void(const RecordedCall&, uint32_t)> hook_;
  std::vector<RecordedCall> calls_;
  std::array<uint32_t, kFtCallKinds> counts_{};
  bool recording_ = true;
  LinkFault linkFault_ = LinkFault::kNone;
};

}  // namespace ktv
