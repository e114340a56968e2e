#pragma once

// The result of every device-link and engine function: 0 success, a nonzero
// driver status passed on unchanged, or one of our own two codes below.

#include <cstdint>

namespace ktv {

using DeviceStatus = int32_t;

inline constexpr DeviceStatus kDeviceOk = 0;
inline constexpr DeviceStatus kInvalidArgument = 19;
// Fewer bytes moved than asked, or data that did not arrive in time.
inline constexpr DeviceStatus kCommunicationFailure = 21;

// The text the user sees for a status (UTF-8). Never null.
const char* DeviceStatusMessage(DeviceStatus status);

}  // namespace ktv
