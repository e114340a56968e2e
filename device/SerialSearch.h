#pragma once

// The device search shared by the window's Search button and the command-line
// tool: the serial numbers of the attached KTV-58 instruments as numbers.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "device/DeviceStatus.h"
#include "device/Driver.h"

namespace ktv {

inline constexpr std::size_t kMaxInstruments = 127;

// Reads a serial text as a decimal number the way the driver's serials have
// always been read: leading blanks skipped, an optional sign, the digits up
// to the first other character; saturates at the 32-bit limits. Locale-free.
int32_t ReadSerialNumber(std::string_view text);

// The index among the first count listed serials of the one serialText names (read as
// ReadSerialNumber reads it), or -1 when none does or the text names no instrument.
int32_t ListedIndexOf(const int32_t* serials, int32_t count, std::string_view serialText);

// On success serials holds every found instrument in driver order (possibly
// none). On failure message holds the text to show, with its cause on a second
// line: the driver's status message with serials empty, or the "not found"
// message when a serial reads as 0 or saturates, with the serials before it kept;
// then a line for each KTV-58 the listing saw on the bus but could not open. status, where
// given, is set to the failure's status (the driver's, or 2 for a serial that cannot be read).
bool ListSerialNumbers(const Driver& driver, std::vector<int32_t>& serials, std::string& message,
                       DeviceStatus* status = nullptr);

// The KTV-58 instruments the last listing saw on the bus but could not
// open: one line each, naming the device, the cause and the fix.
std::vector<std::string> UnopenableInstruments(const Driver& driver);

}  // namespace ktv
