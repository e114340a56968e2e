#pragma once

// Reading a recording of any length in one pass, in pieces, with constant memory: a regular
// file of any kind OpenRecordingFile opens (*.zdw, WAV, sigrok session), or a stream such as
// standard input holding a WAV or a waveform file. Both share the formats' header parsers
// with the random-access reader. A waveform file gets exactly the checks and texts of
// ReadWaveformFile.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "files/FileMessages.h"
#include "files/RecordingFile.h"
#include "files/RecordingInfo.h"
#include "files/SampleEncoding.h"

namespace ktv {

class SampleFileReader {
 public:
  SampleFileReader() = default;
  SampleFileReader(const SampleFileReader&) = delete;
  SampleFileReader& operator=(const SampleFileReader&) = delete;
  ~SampleFileReader();

  // Checks the file's header; false with the open, format or read error.
  bool Open(const std::string& path, FileError& error);
  // The same for a stream read from where it stands (a pipe, standard input); `fd` stays the
  // caller's. A sigrok session cannot be read this way. Once `stopRequest` is set, a read that
  // waits for the stream fails (EINTR) at the signal that set it.
  bool OpenStream(int fd, FileError& error, const std::atomic<int32_t>* stopRequest = nullptr);

  const RecordingInfo& info() const { return info_; }
  // For a stream, what its header counts; a WAV stream may end before (see note()).
  int64_t count() const { return count_; }
  RecordingKind kind() const { return kind_; }
  bool isWav() const { return kind_ == RecordingKind::kWav; }
  // What the file is, as RecordingFile::description() says it.
  const std::string& description() const { return description_; }
  // Set when the file or stream holds fewer samples than its header counts and the whole
  // samples there are read instead (not for a WAV whose header has the streaming mark, which
  // counts none); for a stream, once Read has reached its end.
  const std::string& note() const { return note_; }

  // All samples not yet read, where they are in memory already (a waveform file): no copy.
  // Null (and nothing consumed) otherwise. The samples stay valid while the reader lives.
  const double* MapRest(std::size_t& count);

  // The next samples, up to `max`, in volts; `got` is 0 at the end. False with the read
  // error (a file that shrank while open, or a waveform stream shorter than its header says).
  bool Read(double* out, std::size_t max, std::size_t& got, FileError& error);

 private:
  bool ReadStream(double* out, std::size_t max, std::size_t& got, FileError& error);

  std::unique_ptr<RecordingFile> file_;
  int stream_ = -1;
  const std::atomic<int32_t>* stopRequest_ = nullptr;
  SampleFormat streamFormat_;
  bool streamLengthUnknown_ = false;  // a WAV streamed before its writer knew its length
  RecordingInfo info_;
  RecordingKind kind_ = RecordingKind::kWaveform;
  std::string description_;
  std::string note_;
  int64_t count_ = 0;
  int64_t position_ = 0;
};

}  // namespace ktv
