#pragma once

// Where info and export read their recording: "-" is standard input, and a path that is
// neither a regular file nor a folder (a FIFO, bash's <(...), /dev/stdin on a pipe) is read
// once as a stream, as standard input is; anything else is a file, read in place.

#include <atomic>
#include <cstdint>
#include <string>

#include "files/FileMessages.h"
#include "files/SampleFileReader.h"

namespace ktv {

class RecordingInput {
 public:
  RecordingInput() = default;
  RecordingInput(const RecordingInput&) = delete;
  RecordingInput& operator=(const RecordingInput&) = delete;
  // Closes a path opened as a stream.
  ~RecordingInput();

  // False with the open, format or read error. A stream that waits (a FIFO with no writer
  // yet, one that is silent) fails at the signal that sets `stopRequest`.
  bool Open(const std::string& path, int standardInput, SampleFileReader& reader, FileError& error,
            const std::atomic<int32_t>* stopRequest = nullptr);
  // Read once, from its start: no second pass, no length before the end.
  bool stream() const { return stream_; }
  // For messages: the path, or "standard input".
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  bool stream_ = false;
  int fd_ = -1;  // a path opened here
};

}  // namespace ktv
