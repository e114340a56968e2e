/*
 * Serves reads at an offset from a file, a stream or a string. Only the stream reader keeps a
 * position. It moves past the bytes it hands out or drops, so its offsets must not go back.
 */
#include "files/HeaderBytes.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "files/AtomicFile.h"

namespace ktv {

long FileHeaderBytes::ReadAt(uint64_t offset, void* data, std::size_t size) {
  // Subtracting on the right avoids the wrap that offset + size could have in unsigned arithmetic.
  if (offset > static_cast<uint64_t>(INT64_MAX) - size) {
    return 0;  // beyond any file
  }
  return ReadFullAt(fd_, data, size, offset);
}

long StreamHeaderBytes::ReadAt(uint64_t offset, void* data, std::size_t size) {
  if (offset < position_) {
    errno = ESPIPE;
    return -1;
  }
  char drop[4096];
  while (position_ < offset) {
    // From position 100 to offset 5000 this drops 4096 bytes, then 804.
    const auto want = static_cast<std::size_t>(std::min<uint64_t>(sizeof drop, offset - position_));
    const long got = ReadFull(fd_, drop, want, stopRequest_);
    if (got <= 0) {
      return got;
    }
    position_ += static_cast<uint64_t>(got);
  }
  const long got = ReadFull(fd_, data, size, stopRequest_);
  if (got > 0) {
    position_ += static_cast<uint64_t>(got);
  }
  return got;
}

long MemoryHeaderBytes::ReadAt(uint64_t offset, void* data, std::size_t size) {
  if (offset >= bytes_.size()) {
    return 0;
  }
  const std::size_t got = std::min<std::size_t>(size, bytes_.size() - offset);
  std::memcpy(data, bytes_.data() + offset, got);
  return static_cast<long>(got);
}

}  // namespace ktv
