#pragma once

// Samples as CSV text: one "%.5f\r\n" line per sample, nothing else.

#include <cstdint>
#include <string>

#include "files/AtomicFile.h"
#include "files/CsvProgress.h"

namespace ktv {

inline constexpr uint32_t kCsvBlockSamples = 64;

// Writes `count` samples to a new file that replaces `path` once complete. Progress counts
// the blocks of 64 lines, a partial last block as one. On failure false with the text in
// `message`; on success `message` is untouched.
bool WriteCsvFile(const std::string& path, const double* samples, uint32_t count,
                  CsvProgress& progress, std::string& message, SyncMode sync = SyncMode::kSynced);

// The same lines to an open descriptor (standard output for the command-line tool).
bool WriteCsvToFd(int fd, const double* samples, uint32_t count, CsvProgress& progress,
                  std::string& message);

}  // namespace ktv
