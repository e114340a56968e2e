#pragma once

// Where a header parser reads its bytes: a file at any offset, a stream read once from its
// start (standard input), or bytes already in memory. One parser per format serves all
// three, so a file opened at random, a stream and a header reread while the file is written
// are read by the same code. Parsers only ever read forward.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace ktv {

// The length of a stream, not known until its end.
inline constexpr uint64_t kUnknownLength = UINT64_MAX;

class HeaderBytes {
 public:
  virtual ~HeaderBytes() = default;
  // Up to `size` bytes from `offset`, fewer only at the end; -1 with errno on an error. An
  // offset below that of an earlier read's end is allowed only where random access is.
  virtual long ReadAt(uint64_t offset, void* data, std::size_t size) = 0;
};

// A regular file, by pread: reads at any offset, leaving the file offset alone.
class FileHeaderBytes final : public HeaderBytes {
 public:
  explicit FileHeaderBytes(int fd) : fd_(fd) {}
  long ReadAt(uint64_t offset, void* data, std::size_t size) override;

 private:
  int fd_;
};

// A stream from its current position (taken as offset 0): a gap is read and dropped.
class StreamHeaderBytes final : public HeaderBytes {
 public:
  // A read of the stream fails (EINTR) once a stop is asked.
  explicit StreamHeaderBytes(int fd, const std::atomic<int32_t>* stopRequest = nullptr)
      : fd_(fd), stopRequest_(stopRequest) {}
  long ReadAt(uint64_t offset, void* data, std::size_t size) override;
  // Bytes taken from the stream so far.
  uint64_t position() const { return position_; }

 private:
  int fd_;
  const std::atomic<int32_t>* stopRequest_;
  uint64_t position_ = 0;
};

class MemoryHeaderBytes final : public HeaderBytes {
 public:
  explicit MemoryHeaderBytes(const std::string& bytes) : bytes_(bytes) {}
  long ReadAt(uint64_t offset, void* data, std::size_t size) override;

 private:
  const std::string& bytes_;
};

}  // namespace ktv
