#pragma once

// What the KTV-58 is, seen from the host: how it is found on the bus, the two
// command bytes it obeys, the frames it streams, where its calibration lies,
// and the clock dividers the program takes from that stream. Every folder
// from device/ up names these facts from here.

#include <cstdint>

namespace ktv {

// Found by its USB description on any FTDI product ID.
inline constexpr char kInstrumentDescription[] = "KTV-58";
inline constexpr uint16_t kFtdiVendorId = 0x0403;

// Its serial line behind the interface chip: a byte at any other rate is
// received as noise, by the instrument and by the chip alike.
inline constexpr uint32_t kBaudRate = 3000000;

// Single bytes; the instrument never answers them.
inline constexpr uint8_t kStartCommand = 0x53;  // 'S': begin streaming frames
inline constexpr uint8_t kStopCommand = 0x50;   // 'P': stop streaming

// After the start command: 3-byte frames at a fixed rate, each a signed
// 24-bit code whose lowest bit is the flag.
inline constexpr uint32_t kFrameBytes = 3;
inline constexpr int32_t kLowestCode = -(1 << 23);
inline constexpr int32_t kHighestCode = (1 << 23) - 1;
inline constexpr uint32_t kFramesPerSecond = 50'000;
inline constexpr uint32_t kNsPerFrame = 1'000'000'000 / kFramesPerSecond;
inline constexpr uint32_t kStreamBytesPerSecond = kFramesPerSecond * kFrameBytes;

// The interface chip's EEPROM: 64 words, the calibration in words 18 to 63.
inline constexpr uint32_t kEepromWords = 64;
inline constexpr uint32_t kCalibrationFirstWord = 18;
inline constexpr uint32_t kCalibrationLastWord = 63;
inline constexpr uint32_t kCalibrationWords = kCalibrationLastWord - kCalibrationFirstWord + 1;

// The most samples one recording of the window holds.
inline constexpr int32_t kSampleCapacity = 1'000'000;

// Clock dividers: 1 (every frame, 50 kHz) to 50000 (1 Hz) keep every
// nth frame; the two edge clocks take a sample at each rising (Edge-On) or
// falling (Edge-Off) transition of the frame's flag.
inline constexpr int32_t kEdgeOnDivider = -1;
inline constexpr int32_t kEdgeOffDivider = -2;

}  // namespace ktv
