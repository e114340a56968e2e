#pragma once

// The *.zdw waveform file: a 256-byte little-endian header with the settings, then
// sampleCount doubles in volts.

#include <cstddef>
#include <string>

#include "files/AtomicFile.h"
#include "files/Recording.h"
#include "files/WaveformHeader.h"

namespace ktv {

inline constexpr std::size_t kWaveformHeaderSize = 256;

// The 256 header bytes for these settings (first word 1, reserved bytes zero).
void EncodeWaveformHeader(const AcquisitionSettings& settings, unsigned char* bytes);

// Writes settings.sampleCount samples; a file of that name is replaced only by a complete
// new one. On failure false and `message` holds the text; on success `message` is untouched.
bool WriteWaveformFile(const std::string& path, const AcquisitionSettings& settings,
                       const double* samples, std::string& message,
                       SyncMode sync = SyncMode::kSynced);

// Checks the file and loads its samples into `store` from index 0. On failure false,
// `message` holds the text, and `store` and `header` are as they were.
bool ReadWaveformFile(const std::string& path, WaveformHeader& header, SampleStore& store,
                      std::string& message);

}  // namespace ktv
