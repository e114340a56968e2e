#pragma once

// The argument rules of the driver boundary, one function per call, applied
// by every backend before it looks at the handle: so a call the rules refuse
// gets the same status from each, whatever the device. A transfer's count is
// set to 0 before anything else, refused or not.

#include <cstdint>

#include "device/Ftd2xx.h"

namespace ktv {

// The interface chip's fastest rate.
inline constexpr uint32_t kMaxBaudRate = 3'000'000;
// The chip's EEPROM word addresses are one byte.
inline constexpr uint32_t kMaxEepromWordOffset = 0xff;
// Transfers move at most this many bytes per call.
inline constexpr uint32_t kMaxTransferBytes = 0x7fffffff;

inline FT_STATUS CheckListArguments(const void* arg1, const void* arg2, uint32_t flags) {
  if (flags == FT_LIST_NUMBER_ONLY) {
    return arg1 != nullptr ? FT_OK : FT_INVALID_PARAMETER;
  }
  const bool byIndex = flags == (FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION) ||
                       flags == (FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER);
  return byIndex && arg2 != nullptr ? FT_OK : FT_INVALID_PARAMETER;
}

inline FT_STATUS CheckOpenArguments(const char* arg, uint32_t flags, const FT_HANDLE* handle) {
  const bool known = flags == FT_OPEN_BY_SERIAL_NUMBER || flags == FT_OPEN_BY_DESCRIPTION;
  return arg != nullptr && handle != nullptr && known ? FT_OK : FT_INVALID_PARAMETER;
}

inline FT_STATUS CheckBaudRate(uint32_t baud) {
  return baud != 0 && baud <= kMaxBaudRate ? FT_OK : FT_INVALID_BAUD_RATE;
}

// A request the chip could round: whole 64-byte packets, 64 bytes to 64 KiB.
inline FT_STATUS CheckInTransferSize(uint32_t inSize) {
  return inSize >= 64 && inSize <= 65536 && inSize % 64 == 0 ? FT_OK : FT_INVALID_PARAMETER;
}

inline FT_STATUS CheckEepromArguments(uint32_t wordOffset, const uint16_t* value) {
  return value != nullptr && wordOffset <= kMaxEepromWordOffset ? FT_OK : FT_INVALID_PARAMETER;
}

// Read and Write: data may be null only for 0 bytes.
inline FT_STATUS CheckTransferArguments(const void* data, uint32_t size, uint32_t* moved) {
  if (moved != nullptr) {
    *moved = 0;
  }
  const bool valid =
      moved != nullptr && (data != nullptr || size == 0) && size <= kMaxTransferBytes;
  return valid ? FT_OK : FT_INVALID_PARAMETER;
}

inline FT_STATUS CheckQueueArgument(const uint32_t* queued) {
  return queued != nullptr ? FT_OK : FT_INVALID_PARAMETER;
}

}  // namespace ktv
