#pragma once

// The calls between the rest of the program and the USB driver: open and
// configure one instrument, move bytes, send its two commands, read its
// calibration, list the attached instruments. No state is kept between
// calls; the caller holds the handle.

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "device/CalibrationBlock.h"
#include "device/DeviceStatus.h"
#include "device/Driver.h"
#include "device/Ktv58Protocol.h"

namespace ktv {

inline constexpr uint32_t kLinkTimeoutMs = 500;
inline constexpr uint32_t kInTransferSize = 4096;
inline constexpr uint32_t kPurgeSettleMs = 50;
// How an open stops a stream it finds: the queue is watched every poll until
// it has stayed empty for the settle time; a stream that goes on for the
// limit after the stop command fails the open.
inline constexpr uint32_t kDrainPollMs = 10;
inline constexpr uint32_t kDrainLimitMs = 1000;

// Nine digits and the terminator.
inline constexpr std::size_t kSerialTextSize = 10;
using SerialText = std::array<char, kSerialTextSize>;

// Writes writeCount bytes, then reads readCount bytes; either may be absent
// (null or a count of 0), not both. A short transfer gives 21.
DeviceStatus Transact(const Driver& driver, FT_HANDLE handle, const uint8_t* writeBytes,
                      uint32_t writeCount, uint8_t* readBuffer, uint32_t readCount);

DeviceStatus SendStartCommand(const Driver& driver, FT_HANDLE handle);
DeviceStatus SendStopCommand(const Driver& driver, FT_HANDLE handle);

// Stops the stream, lets the last frames arrive, and empties both buffers.
// The status is the purge's; the stop command's is ignored.
DeviceStatus StopAndPurge(const Driver& driver, FT_HANDLE handle);

// Looks at the queue for one poll, sends the stop command, takes and drops
// what arrives until the queue has been empty for kPurgeSettleMs, then
// purges both buffers: however the instrument was left, the next start
// begins a stream at a frame boundary. A failed look at the queue (bytes the
// driver saw lost on the way) is purged and the watch goes on. streamed,
// when given, says whether anything arrived at all. 21 when the stream has
// not stopped within kDrainLimitMs of the command.
DeviceStatus StopDrainAndPurge(const Driver& driver, FT_HANDLE handle, bool* streamed = nullptr);

// Opens by serial-number text, or with serialText null by the description
// "KTV-58", and configures the link, stopping a stream the instrument may
// have been left in (StopDrainAndPurge; streamed says so). A failure leaves
// nothing open and handle null.
DeviceStatus OpenDevice(const Driver& driver, const char* serialText, FT_HANDLE& handle,
                        bool* streamed = nullptr);
DeviceStatus CloseDevice(const Driver& driver, FT_HANDLE handle);

// Why the link failed, as far as the backend can tell: asked after a failed
// recording, before the instrument is closed. Faults of the open's own stop
// of an old stream are not counted.
LinkFault TakeLinkFault(const Driver& driver, FT_HANDLE handle);

// On failure the caller's block is left as it was.
DeviceStatus ReadCalibration(const Driver& driver, FT_HANDLE handle, CalibrationBlock& block);

// What every recording starts with: OpenDevice, then ReadCalibration. A failed
// read closes the instrument again, so a failure leaves nothing open.
DeviceStatus OpenCalibratedDevice(const Driver& driver, const char* serialText, FT_HANDLE& handle,
                                  CalibrationBlock& block);

// Fills serials[0 .. count-1] with the serial texts of the attached KTV-58
// instruments in driver order, as many as fit. A serial text longer than
// nine characters cannot be told apart in our buffers, so that instrument
// is skipped rather than cut short.
DeviceStatus ListInstruments(const Driver& driver, std::span<SerialText> serials, int32_t& count);

// The serial text of the first KTV-58 the driver lists, whatever its length: the one that
// OpenDevice without a serial opens, when no instrument is open yet (every backend opens
// by description the first KTV-58 in its listing's order, or fails). Empty when none is
// listed or the listing cannot tell.
std::string FirstListedInstrumentSerial(const Driver& driver);

}  // namespace ktv
