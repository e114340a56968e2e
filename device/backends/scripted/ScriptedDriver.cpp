/*
 * Plays the FTDI driver in memory, with scripted devices, faults and short transfers. A driver
 * call first passes through Enter, which counts it, shows it to the hook, records it and may
 * answer with an injected fault; only then come the argument checks, the handle lookup and the
 * effect. Received bytes are never queued: how many exist follows from clock_, the scripted rate
 * and the start and stop commands, and consumed marks how far the reader has got. Read moves
 * clock_ forward to stand for waiting, so time-outs follow that clock.
 */
#include "device/backends/scripted/ScriptedDriver.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "device/DriverArguments.h"

namespace ktv {
namespace {

// Indexed by the value of FtCall, so the order must match the enumerators.
constexpr std::array<const char*, kFtCallKinds> kCallNames = {
    "ListDevices",      "OpenEx", "ResetDevice", "SetBaudRate", "Purge",          "SetTimeouts",
    "SetUSBParameters", "ReadEE", "Write",       "Read",        "GetQueueStatus", "Close"};

// A looping stream never runs dry; this stands for "endless" without overflowing sums.
constexpr uint64_t kEndless = uint64_t{1} << 62;
constexpr uint64_t kNsPerMs = 1'000'000;

// Handles are recorded as plain numbers: the first device shows up as 1.
int64_t HandleValue(FT_HANDLE handle) {
  return static_cast<int64_t>(reinterpret_cast<uintptr_t>(handle));
}

}  // namespace

const char* FtCallName(FtCall call) {
  return kCallNames[static_cast<std::size_t>(call)];
}

// The index returned, plus one, is the handle value OpenEx gives for this device.
std::size_t ScriptedDriver::AddDevice(ScriptedDevice device) {
  DeviceState state;
  state.script = std::move(device);
  devices_.push_back(std::move(state));
  return devices_.size() - 1;
}

// Overwrites only the calibration words and leaves the rest of the EEPROM as it was. Call it
// before AddDevice, which takes the device over.
void ScriptedDriver::PutCalibration(ScriptedDevice& device, const CalibrationBlock& block) {
  const std::array<uint16_t, kCalibrationWords> words = CalibrationWords(block);
  std::copy(words.begin(), words.end(), device.eeprom.begin() + kCalibrationFirstWord);
}

// nth counts calls of this kind from 1, and 0 means every one. With nth 3 and andLater the third
// call and all after it fail; without andLater only the third does.
void ScriptedDriver::FailCall(FtCall call, FT_STATUS status, uint32_t nth, bool andLater) {
  faults_.push_back({call, status, nth, andLater});
}

// Hits exactly the nth call of its kind. Unlike in FailCall, 0 matches nothing, since the count is
// at least 1 once a call has been entered.
void ScriptedDriver::ShortTransfer(FtCall call, uint32_t nth, uint32_t bytes) {
  shortMoves_.push_back({call, nth, bytes});
}

// Relies on Enter having counted the current call already. The smallest matching limit wins, and a
// limit above size changes nothing.
uint32_t ScriptedDriver::LimitTransfer(FtCall call, uint32_t size) const {
  const uint32_t nth = counts_[static_cast<std::size_t>(call)];
  for (const ShortMove& move : shortMoves_) {
    if (move.call == call && move.nth == nth) {
      size = std::min(size, move.bytes);
    }
  }
  return size;
}

// Replaces what is left of an earlier script. Each value answers one successful GetQueueStatus;
// after the last, the real fill is reported again.
void ScriptedDriver::ScriptQueueStatus(std::vector<uint32_t> values) {
  queueScript_ = std::move(values);
  queueScriptNext_ = 0;
}

void ScriptedDriver::OnCall(std::function<void(const RecordedCall&, uint32_t)> hook) {
  hook_ = std::move(hook);
}

std::vector<std::string> ScriptedDriver::CallNames() const {
  std::vector<std::string> names;
  for (const RecordedCall& call : calls_) {
    names.emplace_back(FtCallName(call.call));
  }
  return names;
}

// Calls are counted even when nobody records or listens, because faults and short transfers are
// chosen by that count. A call that fails later, on its arguments or handle, has been counted as
// well.
FT_STATUS ScriptedDriver::Enter(FtCall call, std::initializer_list<int64_t> args,
                                const char* text) {
  const uint32_t nth = ++counts_[static_cast<std::size_t>(call)];
  if (recording_ || hook_) {
    RecordedCall record{call, std::vector<int64_t>(args), text != nullptr ? text : ""};
    // The hook runs before the faults are looked at, so a fault it adds can still hit this very
    // call.
    if (hook_) {
      hook_(record, nth);
    }
    if (recording_) {
      calls_.push_back(std::move(record));
    }
  }
  // The first match in the order of the FailCall calls decides the status.
  for (const Fault& fault : faults_) {
    if (fault.call == call &&
        (fault.nth == 0 || fault.nth == nth || (fault.andLater && nth > fault.nth))) {
      return fault.status;
    }
  }
  return FT_OK;
}

// Handle 1 is devices_[0]. Null, a number past the last device and a closed device all give null,
// which callers turn into FT_INVALID_HANDLE.
ScriptedDriver::DeviceState* ScriptedDriver::Find(FT_HANDLE handle) {
  const uintptr_t value = reinterpret_cast<uintptr_t>(handle);
  if (value == 0 || value > devices_.size() || !devices_[value - 1].open) {
    return nullptr;
  }
  return &devices_[value - 1];
}

// Nanoseconds from now until the stream has produced total bytes, counted from its very beginning.
// total must not be below producedBeforeStart, as the subtraction is unsigned.
uint64_t ScriptedDriver::NsUntilProduced(const DeviceState& device, uint64_t total) const {
  const ScriptedDevice& script = device.script;
  const bool more = device.streaming && script.bytesPerMs != 0 &&
                    (script.loopStream || total <= script.stream.size());
  // Nothing more is coming by the clock, so the wait is endless and Read's time-out decides.
  if (!more) {
    return kEndless;
  }
  const uint64_t spell = total - device.producedBeforeStart;
  // Rounds up, because Produced rounds down. At 300 bytes per ms, 100 bytes take 333333.3 ns:
  // after 333333 ns Produced still says 99, after 333334 ns it says 100.
  const uint64_t dueNs =
      device.startNs + (spell * kNsPerMs + script.bytesPerMs - 1) / script.bytesPerMs;
  return dueNs > clock_.NowNs() ? dueNs - clock_.NowNs() : 0;
}

// The position the stream has reached since its beginning, bytes already read or purged included.
// It is worked out anew from the clock on each call.
uint64_t ScriptedDriver::Produced(const DeviceState& device) const {
  // An endless stream that is there at once never runs dry, started or not,
  // and a purge cannot empty it.
  if (device.script.loopStream && device.script.bytesPerMs == 0) {
    return device.consumed + kEndless;
  }
  // While stopped the position stays where the stop command froze it.
  if (!device.streaming) {
    return device.producedBeforeStart;
  }
  const ScriptedDevice& script = device.script;
  // With a rate of 0 the whole stream is there as soon as it starts: the huge spell is cut to the
  // stream's size below.
  uint64_t spell = kEndless;
  if (script.bytesPerMs != 0) {
    // Only whole bytes count: at 300 bytes per ms, 10 µs give 3 bytes and 13 µs still 3.
    spell = (clock_.NowNs() - device.startNs) * script.bytesPerMs / 1'000'000u;
  }
  const uint64_t produced = device.producedBeforeStart + spell;
  return script.loopStream ? produced : std::min<uint64_t>(produced, script.stream.size());
}

// Copies from the read position and wraps at the end of the script: with 10 stream bytes, consumed
// 8 and size 5 it takes bytes 8 and 9, then 0 to 2. The stream must not be empty, and consumed is
// left for the caller to move.
void ScriptedDriver::CopyStream(const DeviceState& device, uint8_t* out, uint32_t size) const {
  const std::vector<uint8_t>& stream = device.script.stream;
  uint64_t at = device.consumed;
  while (size > 0) {
    const std::size_t from = static_cast<std::size_t>(at % stream.size());
    const uint32_t chunk = static_cast<uint32_t>(std::min<std::size_t>(size, stream.size() - from));
    std::memcpy(out, stream.data() + from, chunk);
    out += chunk;
    at += chunk;
    size -= chunk;
  }
}

FT_STATUS ScriptedDriver::ListDevices(void* arg1, void* arg2, uint32_t flags) {
  const FT_STATUS injected =
      Enter(FtCall::ListDevices,
            {static_cast<int64_t>(reinterpret_cast<uintptr_t>(arg1)), static_cast<int64_t>(flags)});
  if (injected != FT_OK) {
    return injected;
  }
  if (const FT_STATUS refused = CheckListArguments(arg1, arg2, flags)) {
    return refused;
  }
  if (flags == FT_LIST_NUMBER_ONLY) {
    *static_cast<uint32_t*>(arg1) = static_cast<uint32_t>(devices_.size());
    return FT_OK;
  }
  // Here arg1 is the index itself, carried in the pointer, and is not dereferenced.
  const uintptr_t index = reinterpret_cast<uintptr_t>(arg1);
  if (index >= devices_.size()) {
    return FT_DEVICE_NOT_FOUND;
  }
  const ScriptedDevice& script = devices_[index].script;
  return CopyListedText((flags & FT_OPEN_BY_DESCRIPTION) != 0 ? script.description : script.serial,
                        arg2, flags);
}

FT_STATUS ScriptedDriver::OpenEx(const char* arg, uint32_t flags, FT_HANDLE* handle) {
  const FT_STATUS injected = Enter(FtCall::OpenEx, {static_cast<int64_t>(flags)}, arg);
  if (injected != FT_OK) {
    return injected;
  }
  if (const FT_STATUS refused = CheckOpenArguments(arg, flags, handle)) {
    return refused;
  }
  bool found = false;
  for (std::size_t i = 0; i < devices_.size(); ++i) {
    DeviceState& device = devices_[i];
    const std::string& key =
        flags == FT_OPEN_BY_SERIAL_NUMBER ? device.script.serial : device.script.description;
    if (key != arg) {
      continue;
    }
    // The first with that text is the answer: held by someone, it is found, not opened.
    found = true;
    // A second device with the same text is not tried, so the call ends in FT_DEVICE_NOT_OPENED.
    if (device.open) {
      break;
    }
    device.open = true;
    // A time-out set during an earlier opening does not carry over.
    device.readTimeoutMs = kDefaultReadTimeoutMs;
    // Such a device sends without a start command, its bytes counted from this moment.
    if (device.script.streamingAtOpen && !device.streaming) {
      device.streaming = true;
      device.startNs = clock_.NowNs();
    }
    *handle = reinterpret_cast<FT_HANDLE>(static_cast<uintptr_t>(i + 1));
    return FT_OK;
  }
  return found ? FT_DEVICE_NOT_OPENED : FT_DEVICE_NOT_FOUND;
}

// The caller works out refused beforehand, but it is reported only after Enter, so a call with bad
// arguments is still counted and recorded, and an injected fault takes precedence over it.
FT_STATUS ScriptedDriver::Configure(FtCall call, std::initializer_list<int64_t> args,
                                    FT_HANDLE handle, FT_STATUS refused) {
  const FT_STATUS injected = Enter(call, args);
  if (injected != FT_OK) {
    return injected;
  }
  if (refused != FT_OK) {
    return refused;
  }
  return Find(handle) != nullptr ? FT_OK : FT_INVALID_HANDLE;
}

FT_STATUS ScriptedDriver::ResetDevice(FT_HANDLE handle) {
  return Configure(FtCall::ResetDevice, {HandleValue(handle)}, handle);
}

FT_STATUS ScriptedDriver::SetBaudRate(FT_HANDLE handle, uint32_t baud) {
  return Configure(FtCall::SetBaudRate, {HandleValue(handle), baud}, handle, CheckBaudRate(baud));
}

FT_STATUS ScriptedDriver::Purge(FT_HANDLE handle, uint32_t mask) {
  const FT_STATUS injected = Enter(FtCall::Purge, {HandleValue(handle), mask});
  if (injected != FT_OK) {
    return injected;
  }
  DeviceState* device = Find(handle);
  if (device == nullptr) {
    return FT_INVALID_HANDLE;
  }
  // Dropping the received bytes means moving the read position up to what has been produced; a
  // running stream goes on from there. For the endless stream that is there at once, this would
  // push consumed on by 2^62 each time and soon overflow it.
  if ((mask & FT_PURGE_RX) != 0 && !(device->script.loopStream && device->script.bytesPerMs == 0)) {
    device->consumed = Produced(*device);
  }
  return FT_OK;
}

FT_STATUS ScriptedDriver::SetTimeouts(FT_HANDLE handle, uint32_t readMs, uint32_t writeMs) {
  const FT_STATUS status =
      Configure(FtCall::SetTimeouts, {HandleValue(handle), readMs, writeMs}, handle);
  if (status == FT_OK) {
    // Find cannot give null here, as Configure has just found the handle open. The write time-out
    // is only recorded.
    Find(handle)->readTimeoutMs = readMs;
  }
  return status;
}

FT_STATUS ScriptedDriver::SetUSBParameters(FT_HANDLE handle, uint32_t inSize, uint32_t outSize) {
  return Configure(FtCall::SetUSBParameters, {HandleValue(handle), inSize, outSize}, handle,
                   CheckInTransferSize(inSize));
}

FT_STATUS ScriptedDriver::ReadEE(FT_HANDLE handle, uint32_t wordOffset, uint16_t* value) {
  const FT_STATUS injected = Enter(FtCall::ReadEE, {HandleValue(handle), wordOffset});
  if (injected != FT_OK) {
    return injected;
  }
  if (const FT_STATUS refused = CheckEepromArguments(wordOffset, value)) {
    return refused;
  }
  DeviceState* device = Find(handle);
  if (device == nullptr) {
    return FT_INVALID_HANDLE;
  }
  if (wordOffset >= device->script.eeprom.size()) {
    return FT_EEPROM_READ_FAILED;
  }
  *value = device->script.eeprom[wordOffset];
  return FT_OK;
}

FT_STATUS ScriptedDriver::Write(FT_HANDLE handle, const void* data, uint32_t size,
                                uint32_t* written) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  // Commands are single bytes; record the first so order checks can read them.
  const FT_STATUS injected = Enter(
      FtCall::Write, {HandleValue(handle), size, size > 0 && bytes != nullptr ? bytes[0] : -1});
  // The count is 0 whatever ends the call.
  const FT_STATUS refused = CheckTransferArguments(data, size, written);
  if (injected != FT_OK) {
    return injected;
  }
  if (refused != FT_OK) {
    return refused;
  }
  DeviceState* device = Find(handle);
  if (device == nullptr) {
    return FT_INVALID_HANDLE;
  }
  // Bytes cut off by a short transfer have no effect: a start command among them does not start
  // the stream.
  size = LimitTransfer(FtCall::Write, size);
  for (uint32_t i = 0; i < size; ++i) {
    // A start while streaming is ignored; taking it would reset startNs and lose the bytes
    // produced since the first one.
    if (bytes[i] == kStartCommand && !device->streaming) {
      device->streaming = true;
      device->startNs = clock_.NowNs();
    } else if (bytes[i] == kStopCommand && device->streaming) {
      // Must come before streaming is cleared, since Produced then returns this very field. The
      // next start goes on from here: stopped after 10 ms at 300 bytes per ms, the stream resumes
      // at byte 3000.
      device->producedBeforeStart = Produced(*device);
      device->streaming = false;
    }
  }
  *written = size;
  return FT_OK;
}

FT_STATUS ScriptedDriver::Read(FT_HANDLE handle, void* data, uint32_t size, uint32_t* read) {
  const FT_STATUS injected = Enter(FtCall::Read, {HandleValue(handle), size});
  // The count is 0 whatever ends the call.
  const FT_STATUS refused = CheckTransferArguments(data, size, read);
  if (injected != FT_OK) {
    return injected;
  }
  if (refused != FT_OK) {
    return refused;
  }
  DeviceState* device = Find(handle);
  if (device == nullptr) {
    return FT_INVALID_HANDLE;
  }
  // Like the driver: wait for the rest, up to the read time-out.
  if (Available(*device) < size) {
    clock_.AdvanceNs(std::min(NsUntilProduced(*device, device->consumed + size),
                              uint64_t{device->readTimeoutMs} * kNsPerMs));
  }
  // Looks at the fill again, now that the clock has moved. Bytes held back by a short transfer
  // stay for the next read, as consumed grows by count only.
  const uint32_t count = LimitTransfer(
      FtCall::Read, static_cast<uint32_t>(std::min<uint64_t>(size, Available(*device))));
  if (count > 0) {
    CopyStream(*device, static_cast<uint8_t*>(data), count);
  }
  device->consumed += count;
  device->readTotal += count;
  *read = count;
  return FT_OK;
}

// Scripted values come first, whatever the stream holds. The real fill is capped at the 32-bit
// maximum, because the endless 2^62 would be cut to 0 by the cast.
FT_STATUS ScriptedDriver::GetQueueStatus(FT_HANDLE handle, uint32_t* queued) {
  const FT_STATUS injected = Enter(FtCall::GetQueueStatus, {HandleValue(handle)});
  if (injected != FT_OK) {
    return injected;
  }
  if (const FT_STATUS refused = CheckQueueArgument(queued)) {
    return refused;
  }
  DeviceState* device = Find(handle);
  if (device == nullptr) {
    return FT_INVALID_HANDLE;
  }
  if (queueScriptNext_ < queueScript_.size()) {
    *queued = queueScript_[queueScriptNext_++];
    return FT_OK;
  }
  *queued = static_cast<uint32_t>(
      std::min<uint64_t>(Available(*device), std::numeric_limits<uint32_t>::max()));
  return FT_OK;
}

// An injected failure leaves the device open and streaming. After a real close the handle is
// refused until OpenEx opens the device again, under the same number.
FT_STATUS ScriptedDriver::Close(FT_HANDLE handle) {
  const FT_STATUS injected = Enter(FtCall::Close, {HandleValue(handle)});
  if (injected != FT_OK) {
    return injected;
  }
  DeviceState* device = Find(handle);
  if (device == nullptr) {
    return FT_INVALID_HANDLE;
  }
  device->open = false;
  device->streaming = false;
  return FT_OK;
}

}  // namespace ktv
