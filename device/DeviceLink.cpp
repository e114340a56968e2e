#include "device/DeviceLink.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace ktv {

DeviceStatus Transact(const Driver& driver, FT_HANDLE handle, const uint8_t* writeBytes,
                      uint32_t writeCount, uint8_t* readBuffer, uint32_t readCount) {
  if (writeBytes == nullptr && readBuffer == nullptr) {
    return kInvalidArgument;
  }
  if (writeCount == 0 && readCount == 0) {
    return kInvalidArgument;
  }
  // A null buffer or a count of 0 skips its half, so the start and stop commands are a write of 1
  // byte with no read after it.
  if (writeBytes != nullptr && writeCount != 0) {
    uint32_t written = 0;
    const FT_STATUS status = driver.ft.Write(handle, writeBytes, writeCount, &written);
    if (status != FT_OK) {
      return status;
    }
    // FT_OK alone does not prove a full transfer: a time-out can end it early with fewer bytes, so
    // the count is compared as well.
    if (written < writeCount) {
      return kCommunicationFailure;
    }
  }
  if (readBuffer != nullptr && readCount != 0) {
    uint32_t read = 0;
    const FT_STATUS status = driver.ft.Read(handle, readBuffer, readCount, &read);
    if (status != FT_OK) {
      return status;
    }
    if (read < readCount) {
      return kCommunicationFailure;
    }
  }
  return kDeviceOk;
}

DeviceStatus SendStartCommand(const Driver& driver, FT_HANDLE handle) {
  const uint8_t command = kStartCommand;
  return Transact(driver, handle, &command, 1, nullptr, 0);
}

DeviceStatus SendStopCommand(const Driver& driver, FT_HANDLE handle) {
  const uint8_t command = kStopCommand;
  return Transact(driver, handle, &command, 1, nullptr, 0);
}

DeviceStatus StopAndPurge(const Driver& driver, FT_HANDLE handle) {
  // The link may already be gone; the purge's status tells.
  (void)SendStopCommand(driver, handle);
  // The wait has to come before the purge. Frames still on their way when the buffers are emptied
  // would land afterwards and be taken for the start of the next stream.
  driver.clock.SleepMs(kPurgeSettleMs);
  return driver.ft.Purge(handle, FT_PURGE_RX | FT_PURGE_TX);
}

namespace {

// Reads of kInTransferSize a poll: 64 KiB, more than any driver queues in
// the few milliseconds an open takes.
constexpr uint32_t kDrainReadsPerPoll = 16;

// One poll of the drain: waits, then takes and drops what arrived. A failed
// look at the queue or read is purged; only the purge's failure is the
// result. arrived says whether anything came in, a failure included.
DeviceStatus DrainOnce(const Driver& driver, FT_HANDLE handle, bool& arrived) {
  driver.clock.SleepMs(kDrainPollMs);
  uint32_t queued = 0;
  DeviceStatus status = driver.ft.GetQueueStatus(handle, &queued);
  arrived = status != FT_OK;
  std::array<uint8_t, kInTransferSize> dropped;
  // A bounded share each poll: a stream that never stops must not hold the
  // limit off.
  for (uint32_t reads = 0; status == FT_OK && queued > 0 && reads < kDrainReadsPerPoll; ++reads) {
    uint32_t read = 0;
    const uint32_t size = std::min<uint32_t>(queued, dropped.size());
    status = driver.ft.Read(handle, dropped.data(), size, &read);
    arrived = true;
    queued = read < size ? 0 : queued - read;
  }
  return status == FT_OK ? status : driver.ft.Purge(handle, FT_PURGE_RX | FT_PURGE_TX);
}

}  // namespace

DeviceStatus StopDrainAndPurge(const Driver& driver, FT_HANDLE handle, bool* streamed) {
  // One look before the stop: a stream the instrument was left in shows
  // there however quickly the calls before it went.
  bool arrived = false;
  DeviceStatus status = DrainOnce(driver, handle, arrived);
  bool any = arrived;
  if (status == kDeviceOk) {
    status = SendStopCommand(driver, handle);
  }
  uint32_t quietMs = 0;
  for (uint32_t waitedMs = 0; status == kDeviceOk && quietMs < kPurgeSettleMs;
       waitedMs += kDrainPollMs) {
    if (waitedMs >= kDrainLimitMs) {
      status = kCommunicationFailure;
      break;
    }
    status = DrainOnce(driver, handle, arrived);
    quietMs = arrived ? 0 : quietMs + kDrainPollMs;
    any = any || arrived;
  }
  if (streamed != nullptr) {
    *streamed = any;
  }
  return status == kDeviceOk ? driver.ft.Purge(handle, FT_PURGE_RX | FT_PURGE_TX) : status;
}

DeviceStatus OpenDevice(const Driver& driver, const char* serialText, FT_HANDLE& handle,
                        bool* streamed) {
  handle = nullptr;
  FT_HANDLE opened = nullptr;
  const FT_STATUS openStatus =
      serialText != nullptr
          ? driver.ft.OpenEx(serialText, FT_OPEN_BY_SERIAL_NUMBER, &opened)
          : driver.ft.OpenEx(kInstrumentDescription, FT_OPEN_BY_DESCRIPTION, &opened);
  if (openStatus != FT_OK) {
    return openStatus;
  }
  FT_STATUS status = driver.ft.ResetDevice(opened);
  if (status == FT_OK) {
    status = driver.ft.SetBaudRate(opened, kBaudRate);
  }
  // A recorder killed mid-run leaves the instrument streaming, and a purge
  // alone would cut that stream at any byte, the next start being ignored:
  // every later frame would be read from the wrong byte. The stop command
  // needs the baud rate set first.
  if (status == FT_OK) {
    status = StopDrainAndPurge(driver, opened, streamed);
  }
  if (status == FT_OK) {
    status = driver.ft.SetTimeouts(opened, kLinkTimeoutMs, kLinkTimeoutMs);
  }
  if (status == FT_OK) {
    status = driver.ft.SetUSBParameters(opened, kInTransferSize, 0);
  }
  if (status != FT_OK) {
    (void)driver.ft.Close(opened);
    return status;
  }
  // Bytes lost while an old stream was stopped are no fault of the next recording.
  (void)driver.ft.TakeLinkFault(opened);
  handle = opened;
  return kDeviceOk;
}

DeviceStatus CloseDevice(const Driver& driver, FT_HANDLE handle) {
  return driver.ft.Close(handle);
}

LinkFault TakeLinkFault(const Driver& driver, FT_HANDLE handle) {
  return driver.ft.TakeLinkFault(handle);
}

DeviceStatus ReadCalibration(const Driver& driver, FT_HANDLE handle, CalibrationBlock& block) {
  // Filled locally so that a failure at any word leaves the caller's block untouched. Words 18 to
  // 63 are 46 words, which makes 92 bytes.
  CalibrationBlock local;
  std::size_t at = 0;
  for (uint32_t word = kCalibrationFirstWord; word <= kCalibrationLastWord; ++word) {
    uint16_t value = 0;
    const FT_STATUS status = driver.ft.ReadEE(handle, word, &value);
    if (status != FT_OK) {
      return status;
    }
    // Low byte first, whatever the host's byte order: the word 0x1234 is stored as 0x34, 0x12.
    local.bytes[at++] = static_cast<uint8_t>(value & 0xFFu);
    local.bytes[at++] = static_cast<uint8_t>(value >> 8);
  }
  block = local;
  return kDeviceOk;
}

DeviceStatus OpenCalibratedDevice(const Driver& driver, const char* serialText, FT_HANDLE& handle,
                                  CalibrationBlock& block) {
  DeviceStatus status = OpenDevice(driver, serialText, handle);
  if (status != kDeviceOk) {
    return status;
  }
  status = ReadCalibration(driver, handle, block);
  // The close's own status is dropped, so the caller learns why the read failed.
  if (status != kDeviceOk) {
    CloseDevice(driver, handle);
  }
  return status;
}

namespace {

// The text the driver lists at index (a description or a serial, by flags); false where it
// gives none. The buffer is larger than the driver may write and keeps a terminator of its
// own, whatever the driver leaves there.
bool ListedText(const Driver& driver, uint32_t index, uint32_t flags, char (&text)[64]) {
  static_assert(kListDescriptionBytes <= sizeof text && kListSerialBytes <= sizeof text);
  std::memset(text, 0, sizeof text);
  // In by-index queries the driver takes the index itself in the pointer argument, not the address
  // of one.
  void* indexArg = reinterpret_cast<void*>(static_cast<uintptr_t>(index));
  if (driver.ft.ListDevices(indexArg, text, FT_LIST_BY_INDEX | flags) != FT_OK) {
    return false;
  }
  text[sizeof text - 1] = '\0';
  return true;
}

}  // namespace

DeviceStatus ListInstruments(const Driver& driver, std::span<SerialText> serials, int32_t& count) {
  count = 0;
  uint32_t devices = 0;
  // The count query has to come first: a backend may refresh its listing here, and the indexes
  // below refer to that listing.
  const FT_STATUS status = driver.ft.ListDevices(&devices, nullptr, FT_LIST_NUMBER_ONLY);
  if (status != FT_OK) {
    return status;
  }
  std::size_t filled = 0;
  for (uint32_t index = 0; index < devices && filled < serials.size(); ++index) {
    char description[64];
    char serial[64];
    // The serial is asked for only when the description matches. A device that fails any of the
    // three tests is passed over and leaves no gap in serials.
    if (!ListedText(driver, index, FT_OPEN_BY_DESCRIPTION, description) ||
        std::strcmp(description, kInstrumentDescription) != 0 ||
        !ListedText(driver, index, FT_OPEN_BY_SERIAL_NUMBER, serial)) {
      continue;
    }
    const std::size_t length = std::strlen(serial);
    // The slot holds 10 characters with the terminator: a length of 9 fits, one of 10 is skipped.
    if (length >= kSerialTextSize) {
      continue;
    }
    SerialText& slot = serials[filled++];
    slot.fill('\0');
    std::memcpy(slot.data(), serial, length);
  }
  count = static_cast<int32_t>(filled);
  return kDeviceOk;
}

std::string FirstListedInstrumentSerial(const Driver& driver) {
  uint32_t devices = 0;
  if (driver.ft.ListDevices(&devices, nullptr, FT_LIST_NUMBER_ONLY) != FT_OK) {
    return {};
  }
  for (uint32_t index = 0; index < devices; ++index) {
    char description[64];
    // A device whose description cannot be read may be the first KTV-58: then which one is
    // first cannot be told.
    if (!ListedText(driver, index, FT_OPEN_BY_DESCRIPTION, description)) {
      return {};
    }
    if (std::strcmp(description, kInstrumentDescription) == 0) {
      char serial[64];
      // The conditional yields a char pointer that is copied into the returned string before the
      // local buffer goes. An unreadable serial gives an empty string.
      return ListedText(driver, index, FT_OPEN_BY_SERIAL_NUMBER, serial) ? serial : "";
    }
  }
  return {};
}

}  // namespace ktv
