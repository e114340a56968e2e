#pragma once

// The USB driver boundary, shaped after the D2XX calls the device link makes.
// Every backend (real USB through libftdi1, the simulated instrument, the
// scripted test fake) implements this one interface; nothing above it asks
// which backend it has.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace ktv {

using FT_HANDLE = void*;
using FT_STATUS = int32_t;

// Driver statuses. Nonzero values are passed on unchanged as DeviceStatus.
inline constexpr FT_STATUS FT_OK = 0;
inline constexpr FT_STATUS FT_INVALID_HANDLE = 1;
inline constexpr FT_STATUS FT_DEVICE_NOT_FOUND = 2;
inline constexpr FT_STATUS FT_DEVICE_NOT_OPENED = 3;
inline constexpr FT_STATUS FT_IO_ERROR = 4;
inline constexpr FT_STATUS FT_INSUFFICIENT_RESOURCES = 5;
inline constexpr FT_STATUS FT_INVALID_PARAMETER = 6;
inline constexpr FT_STATUS FT_INVALID_BAUD_RATE = 7;
inline constexpr FT_STATUS FT_EEPROM_READ_FAILED = 11;
inline constexpr FT_STATUS FT_INVALID_ARGS = 16;
inline constexpr FT_STATUS FT_NOT_SUPPORTED = 17;
inline constexpr FT_STATUS FT_OTHER_ERROR = 18;

inline constexpr uint32_t FT_LIST_NUMBER_ONLY = 0x80000000u;
inline constexpr uint32_t FT_LIST_BY_INDEX = 0x40000000u;
inline constexpr uint32_t FT_OPEN_BY_SERIAL_NUMBER = 1u;
inline constexpr uint32_t FT_OPEN_BY_DESCRIPTION = 2u;
inline constexpr uint32_t FT_PURGE_RX = 1u;
inline constexpr uint32_t FT_PURGE_TX = 2u;

// Buffer sizes ListDevices writes into, terminator included.
inline constexpr uint32_t kListDescriptionBytes = 64;
inline constexpr uint32_t kListSerialBytes = 16;

// For backends: copies a listed text into the caller's buffer of the size
// the flags imply. A text that does not fit is refused rather than cut, so no
// caller ever opens a different device by a truncated name.
inline FT_STATUS CopyListedText(std::string_view text, void* buffer, uint32_t flags) {
  const uint32_t capacity =
      (flags & FT_OPEN_BY_DESCRIPTION) ? kListDescriptionBytes : kListSerialBytes;
  char* out = static_cast<char*>(buffer);
  if (text.size() >= capacity) {
    out[0] = '\0';
    return FT_OTHER_ERROR;
  }
  std::memcpy(out, text.data(), text.size());
  out[text.size()] = '\0';
  return FT_OK;
}

// A device on the bus that a listing found but could not open to read its
// strings. D2XX would list it with empty strings and say no more; the
// system shows its strings without opening it, so it can still be named.
struct UnopenableDevice {
  std::string description;
  std::string serial;
  std::string problem;  // the device, the cause and the fix, in one line
};

// What a backend can tell of why a handle's link failed, beyond the status:
// the cause line of the message names it.
enum class LinkFault : uint8_t {
  kNone,            // nothing, or nothing the backend can tell
  kUnplugged,       // the device left the bus
  kNotAnswering,    // a request timed out or was refused, or transfers never came back
  kChipOverrun,     // the interface chip's receive buffer overflowed
  kLineError,       // the chip received bytes wrongly: framing error, break, FIFO error
  kTransferFailed,  // a USB transfer ended in an error, a stall or an overflow
  kReaderBehind,    // the program did not take the stream in time
};

class Ftd2xx {
 public:
  virtual ~Ftd2xx() = default;

  // FT_LIST_NUMBER_ONLY: arg1 is a uint32_t* count, arg2 unused.
  // FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION / _SERIAL_NUMBER: arg1 is the
  // index (cast to a pointer-sized integer), arg2 a char buffer of 64 bytes
  // (description) or 16 bytes (serial); the text is NUL-terminated.
  virtual FT_STATUS ListDevices(void* arg1, void* arg2, uint32_t flags) = 0;
  // arg is a NUL-terminated serial-number or description text. The first listed device
  // with it is the one opened; open already or failing, the answer is FT_DEVICE_NOT_OPENED,
  // never the next one. A device on the bus that is not listed (it may not be opened) is
  // passed over, and leaves FT_DEVICE_NOT_OPENED when nothing else has the text.
  virtual FT_STATUS OpenEx(const char* arg, uint32_t flags, FT_HANDLE* handle) = 0;
  virtual FT_STATUS ResetDevice(FT_HANDLE handle) = 0;
  virtual FT_STATUS SetBaudRate(FT_HANDLE handle, uint32_t baud) = 0;
  virtual FT_STATUS Purge(FT_HANDLE handle, uint32_t mask) = 0;
  virtual FT_STATUS SetTimeouts(FT_HANDLE handle, uint32_t readMs, uint32_t writeMs) = 0;
  virtual FT_STATUS SetUSBParameters(FT_HANDLE handle, uint32_t inSize, uint32_t outSize) = 0;
  virtual FT_STATUS ReadEE(FT_HANDLE handle, uint32_t wordOffset, uint16_t* value) = 0;
  virtual FT_STATUS Write(FT_HANDLE handle, const void* data, uint32_t size, uint32_t* written) = 0;
  // Waits until size bytes arrived or the read time-out ran out; then returns
  // what it has with FT_OK.
  virtual FT_STATUS Read(FT_HANDLE handle, void* data, uint32_t size, uint32_t* read) = 0;
  virtual FT_STATUS GetQueueStatus(FT_HANDLE handle, uint32_t* queued) = 0;
  virtual FT_STATUS Close(FT_HANDLE handle) = 0;
  // Not a D2XX call: the devices the last count query (FT_LIST_NUMBER_ONLY)
  // found but could not open; they are not among the listed ones.
  virtual std::vector<UnopenableDevice> UnopenableDevices() { return {}; }
  // Not a D2XX call: the first fault of the handle's link since it was last
  // asked (or opened), which it forgets.
  virtual LinkFault TakeLinkFault(FT_HANDLE) { return LinkFault::kNone; }
};

}  // namespace ktv
