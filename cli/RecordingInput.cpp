/*
 * Decides whether a recording is read in place by its path or once through a descriptor, and opens
 * the reader accordingly. A descriptor opened here stays open until the object is destroyed, while
 * the caller's standard input is never closed.
 */
#include "cli/RecordingInput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/AtomicFile.h"

namespace ktv {

RecordingInput::~RecordingInput() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

bool RecordingInput::Open(const std::string& path, int standardInput, SampleFileReader& reader,
                          FileError& error, const std::atomic<int32_t>* stopRequest) {
  name_ = path == "-" ? std::string("standard input") : path;
  struct stat status {};
  // A path that stat cannot find counts as a file, so the reader's own open reports the error.
  stream_ = path == "-" || (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) &&
                            !S_ISDIR(status.st_mode));
  if (!stream_) {
    return reader.Open(path, error);
  }
  int fd = standardInput;
  if (path != "-") {
    // A FIFO waits here for its writer, as any reader of one does.
    fd_ = fd = RetriedOnInterrupt(
        [&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY); }, stopRequest);
    if (fd < 0) {
      error = {kFileOpenError, errno};
      return false;
    }
  }
  return reader.OpenStream(fd, error, stopRequest);
}

}  // namespace ktv
