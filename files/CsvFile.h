#pragma once

// Samples as CSV text: one "%.5f\r\n" line per sample, nothing else.

#include <cstddef>
#include <cstdint>
#include <string>

#include "files/AtomicFile.h"
#include "files/CsvProgress.h"
#include "files/SampleSource.h"
#include "numtext/FixedFormat.h"

namespace ktv {

inline constexpr uint32_t kCsvBlockSamples = 64;

// Writes `count` samples to a new file that replaces `path` once complete. Progress counts
// the blocks of 64 lines, a partial last block as one. On failure false with the text in
// `message`; on success `message` is untouched.
bool WriteCsvFile(const std::string& path, const double* samples, uint32_t count,
                  CsvProgress& progress, std::string& message, SyncMode sync = SyncMode::kSynced,
                  FileOperations& operations = SystemFileOperations());

// The same text of samples 0 ... count - 1 of a recording of any length (sourcePath names it
// in a read error), read in pieces: the progress counts the same blocks, moved on a piece at
// a time. A failed read leaves the target as it was.
bool WriteCsvFile(const std::string& path, const SampleSource& source, uint64_t count,
                  const std::string& sourcePath, CsvProgress& progress, std::string& message,
                  SyncMode sync = SyncMode::kSynced,
                  FileOperations& operations = SystemFileOperations());

// The lines of WriteCsvFile through `write(data, size)`, which gives false on failure: one
// write per full block, then one per line of the partial last block.
template <typename Write>
bool WriteCsvLines(Write write, const double* samples, uint32_t count, CsvProgress& progress) {
  constexpr std::size_t kLineMax = kFixed5MaxLength + 2;
  const auto appendLine = [](char* out, double value) {
    const std::size_t n = AppendFixed5(out, value);
    out[n] = '\r';
    out[n + 1] = '\n';
    return n + 2;
  };
  const uint32_t blocks = count / kCsvBlockSamples;
  const uint32_t rest = count % kCsvBlockSamples;
  progress.SetRange(0, static_cast<int>(rest != 0 ? blocks + 1 : blocks));
  progress.SetPosition(0);
  char buffer[kCsvBlockSamples * kLineMax];
  for (uint32_t b = 0; b < blocks; ++b) {
    const double* block = samples + static_cast<std::size_t>(b) * kCsvBlockSamples;
    std::size_t length = 0;
    for (uint32_t i = 0; i < kCsvBlockSamples; ++i) {
      length += appendLine(buffer + length, block[i]);
    }
    if (!write(buffer, length)) {
      return false;
    }
    progress.SetPosition(static_cast<int>(b + 1));
  }
  if (rest != 0) {
    const double* tail = samples + static_cast<std::size_t>(blocks) * kCsvBlockSamples;
    for (uint32_t i = 0; i < rest; ++i) {
      if (!write(buffer, appendLine(buffer, tail[i]))) {
        return false;
      }
    }
    progress.SetPosition(static_cast<int>(blocks + 1));
  }
  return true;
}

}  // namespace ktv
