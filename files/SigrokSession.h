#pragma once

// The session file of the sigrok tools (*.sr): a zip archive with "version" (2), "metadata"
// (the sample rate and one analog channel, and the recording's serial and start in keys of
// our own) and the samples as little-endian float32 volts
// in pieces "analog-1-1-N", as sigrok-cli and PulseView open it. Written with libzip.

#include <atomic>
#include <cstdint>
#include <string>

#include "files/AtomicFile.h"
#include "files/FileMessages.h"
#include "files/SampleFileReader.h"

namespace ktv {

// The channel's name in the session.
inline constexpr const char* kSigrokChannelName = "V";

// Writes the rest of `reader`'s samples at `sampleRate` per second, with the serial and start
// of its recording where it has them; the target is replaced
// only by the complete file. False with the file error; or, when libzip cannot be loaded,
// with its reason in `libraryMissing` (and the write error); or when a stop was requested
// (nonzero), with the target left as it was.
bool WriteSigrokSession(const std::string& path, SampleFileReader& reader, uint32_t sampleRate,
                        FileError& error, std::string& libraryMissing,
                        SyncMode sync = SyncMode::kSynced,
                        const std::atomic<int32_t>* stopRequest = nullptr,
                        FileOperations& operations = SystemFileOperations());

}  // namespace ktv
