#pragma once

// Reading a *.zdw waveform file or one of our WAV files (RIFF or RF64, float 32 or 64 bits)
// of any length in one pass, in pieces, with constant memory. The kind is told by the
// content: a WAV file starts with "RIFF" or "RF64" and "WAVE", a waveform file (whose first
// word is its flag) never does. A waveform file gets exactly the checks and texts of
// ReadWaveformFile.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "files/FileMessages.h"
#include "files/RecordingInfo.h"

namespace ktv {

class SampleFileReader {
 public:
  SampleFileReader() = default;
  SampleFileReader(const SampleFileReader&) = delete;
  SampleFileReader& operator=(const SampleFileReader&) = delete;
  ~SampleFileReader();

  // Checks the file's header; false with the open, format or read error.
  bool Open(const std::string& path, FileError& error);

  const RecordingInfo& info() const { return info_; }
  int64_t count() const { return count_; }
  bool isWav() const { return wavBits_ != 0; }

  // All samples not yet read, mapped in place when the file holds them as little-endian
  // doubles on an 8-byte boundary (a waveform file): no copy at all. Null (and nothing
  // consumed) otherwise. The samples stay valid while the reader lives.
  const double* MapRest(std::size_t& count);

  // The next samples, up to `max`, in volts; `got` is 0 at the end. False with the read
  // error (a file shorter than its header says included).
  bool Read(double* out, std::size_t max, std::size_t& got, FileError& error);

 private:
  bool OpenWav(uint64_t length, FileError& error);
  bool OpenWaveform(uint64_t length, FileError& error);

  int fd_ = -1;
  uint64_t dataOffset_ = 0;  // where the samples start in the file
  void* mapping_ = nullptr;
  std::size_t mappingSize_ = 0;
  RecordingInfo info_;
  int64_t count_ = 0;
  int64_t left_ = 0;
  uint16_t wavBits_ = 0;  // 0 for a waveform file
  std::vector<float> floats_;
};

}  // namespace ktv
