#pragma once

// The *.zdw waveform file: a 256-byte little-endian header with the settings, then
// sampleCount doubles in volts.

#include <cstddef>
#include <cstdint>
#include <string>

#include "files/AtomicFile.h"
#include "files/Recording.h"
#include "files/WaveformHeader.h"

namespace ktv {

inline constexpr std::size_t kWaveformHeaderSize = 256;
// What such a file is, in the readers' words.
inline constexpr const char* kWaveformDescription = "a waveform file (.zdw)";

// The 256 header bytes for these settings (first word 1, reserved bytes zero).
void EncodeWaveformHeader(const AcquisitionSettings& settings, unsigned char* bytes);

// What is wrong with a waveform file of `length` bytes whose header is `header` (its first
// kWaveformHeaderSize bytes), in the order the readers check it; null when nothing is.
const char* WaveformHeaderFault(const unsigned char* header, uint64_t length);

// The four settings of a header that WaveformHeaderFault passed.
WaveformHeader DecodeWaveformHeader(const unsigned char* header);

// Writes settings.sampleCount samples; a file of that name is replaced only by a complete
// new one. On failure false and `message` holds the text, the fixed message with the cause
// on a second line (FileErrorMessage); on success `message` is untouched.
bool WriteWaveformFile(const std::string& path, const AcquisitionSettings& settings,
                       const double* samples, std::string& message,
                       SyncMode sync = SyncMode::kSynced,
                       FileOperations& operations = SystemFileOperations());

// Checks the file and loads its samples into `store` from index 0. On failure false,
// `message` holds the text with its cause, and `store` and `header` are as they were.
bool ReadWaveformFile(const std::string& path, WaveformHeader& header, SampleStore& store,
                      std::string& message);

}  // namespace ktv
