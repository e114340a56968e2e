/*
 * Writes and reads a whole recording as a 256-byte header followed by its samples as little-endian
 * doubles. Writing sends the header and then the samples to an AtomicFile and ends with Commit.
 * Reading checks the kind of file, its length and its header in that order, loads the samples into
 * a staging buffer, and only then changes the caller's store and header. DecodeWaveformHeader
 * relies on WaveformHeaderFault having passed the same bytes.
 */
#include "files/WaveformFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

#include "files/FileMessages.h"
#include "files/LittleEndian.h"

namespace ktv {

namespace {

// Samples are little-endian on disk; on such a host the bytes are the memory as it is.
void SwapSamplesIfBigEndian(double* samples, std::size_t count) {
  // LittleU64 rebuilds each value from its disk order, so this works in place, one sample at a
  // time.
  if constexpr (std::endian::native == std::endian::big) {
    for (std::size_t i = 0; i < count; ++i) {
      unsigned char bytes[8];
      std::memcpy(bytes, &samples[i], 8);
      samples[i] = std::bit_cast<double>(LittleU64(bytes));
    }
  }
}

// Closes the descriptor on every way out of ReadWaveformFile. Copying is deleted because a second
// owner would close the same number again.
class FileCloser {
 public:
  explicit FileCloser(int fd) : fd_(fd) {}
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;
  ~FileCloser() { ::close(fd_); }

 private:
  int fd_;
};

bool Fail(std::string& message, FileAccess access, const std::string& path,
          const FileError& error) {
  message = FileErrorMessage(access, path, error);
  return false;
}

bool WriteFailed(std::string& message, const std::string& path, const FileError& error) {
  return Fail(message, FileAccess::kWrite, path, error);
}

bool ReadFailed(std::string& message, const std::string& path, const FileError& error) {
  return Fail(message, FileAccess::kRead, path, error);
}

// Shared by WaveformHeaderFault and the reader's own length check, so both give the same words.
constexpr const char* kShorterThanHeader = "it is shorter than the 256-byte header";

}  // namespace

const char* WaveformHeaderFault(const unsigned char* header, uint64_t length) {
  // Must come first: the fields below may be read only when the header is there in full.
  if (length < kWaveformHeaderSize) {
    return kShorterThanHeader;
  }
  const auto clockDivider = static_cast<int32_t>(LittleU32(header + 4));
  // Kept unsigned, so a stored -1 reads as 4294967295 and fails the upper limit.
  const uint32_t sampleCount = LittleU32(header + 8);
  const auto triggerMode = static_cast<int32_t>(LittleU32(header + 12));
  if (clockDivider < -2 || clockDivider == 0 || clockDivider > 50000) {
    return "its header's clock divider is not -2, -1 or 1 to 50000";
  }
  if (sampleCount < 1 || sampleCount > static_cast<uint32_t>(kMaxSamples)) {
    return "its header's sample count is not 1 to 1000000";
  }
  if (triggerMode < 0 || triggerMode > 6) {
    return "its header's trigger mode is not 0 to 6";
  }
  // 1000 samples need at least 256 + 8000 = 8256 bytes. A longer file passes, and the reader
  // ignores what follows the counted samples.
  if (length < kWaveformHeaderSize + uint64_t{8} * sampleCount) {
    return "it holds fewer samples than its header counts";
  }
  return nullptr;
}

// The narrowing casts lose nothing only because the count was held to kMaxSamples and the trigger
// mode to 0 to 6. The threshold is taken bit for bit and no check looks at it, so it may be NaN or
// infinite.
WaveformHeader DecodeWaveformHeader(const unsigned char* header) {
  WaveformHeader settings;
  settings.clockDivider = static_cast<int32_t>(LittleU32(header + 4));
  settings.sampleCount = static_cast<int32_t>(LittleU32(header + 8));
  settings.triggerMode = static_cast<uint8_t>(LittleU32(header + 12));
  settings.triggerThreshold = std::bit_cast<double>(LittleU64(header + 16));
  return settings;
}

void EncodeWaveformHeader(const AcquisitionSettings& settings, unsigned char* bytes) {
  // Only the first 24 bytes are set below; without the fill the rest would carry whatever the
  // caller's buffer held.
  std::memset(bytes, 0, kWaveformHeaderSize);
  PutLittleU32(bytes + 0, 1);
  PutLittleU32(bytes + 4, static_cast<uint32_t>(settings.clockDivider));
  PutLittleU32(bytes + 8, static_cast<uint32_t>(settings.sampleCount));
  PutLittleU32(bytes + 12, settings.triggerMode);
  PutLittleU64(bytes + 16, std::bit_cast<uint64_t>(settings.triggerThreshold));
}

// `samples` must hold at least settings.sampleCount values. A count of 0 is accepted and gives the
// header alone.
bool WriteWaveformFile(const std::string& path, const AcquisitionSettings& settings,
                       const double* samples, std::string& message, SyncMode sync,
                       FileOperations& operations) {
  // A count outside the store would read past the samples.
  if (settings.sampleCount < 0 || settings.sampleCount > kMaxSamples) {
    return WriteFailed(message, path,
                       {kFileWriteError, 0, "the recording's sample count is not 0 to 1000000"});
  }
  AtomicFile file(operations);
  if (file.Open(path, sync) != AtomicFile::OpenResult::kOk) {
    return WriteFailed(message, path, {kFileOpenError, file.systemError()});
  }
  unsigned char header[kWaveformHeaderSize];
  EncodeWaveformHeader(settings, header);
  const auto count = static_cast<std::size_t>(settings.sampleCount);
  bool written = file.Write(header, sizeof header);
  // Here the memory already has the disk's byte order, so one write takes all the samples; other
  // hosts convert them one by one.
  if constexpr (std::endian::native == std::endian::little) {
    written = written && file.Write(samples, count * sizeof(double));
  } else {
    for (std::size_t i = 0; written && i < count; ++i) {
      unsigned char bytes[8];
      PutLittleU64(bytes, std::bit_cast<uint64_t>(samples[i]));
      written = file.Write(bytes, sizeof bytes);
    }
  }
  // Commit runs only when every write went through; a failed one leaves the file uncommitted.
  if (!written || !file.Commit()) {
    return WriteFailed(message, path, {kFileWriteError, file.systemError()});
  }
  return true;
}

// The size of `store` is not checked here: the copy is bounded by the header check's limit of
// kMaxSamples.
bool ReadWaveformFile(const std::string& path, WaveformHeader& header, SampleStore& store,
                      std::string& message) {
  // Non-blocking, so a FIFO or a device refuses here instead of waiting for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return ReadFailed(message, path, {kFileOpenError, errno});
  }
  FileCloser closer(fd);
  struct stat info {};
  // Asked of the open descriptor rather than the path, so the type and length are those of the
  // file being read even if the name is given to another meanwhile.
  if (::fstat(fd, &info) != 0) {
    return ReadFailed(message, path, {kFileReadError, errno});
  }
  if (!S_ISREG(info.st_mode)) {
    return ReadFailed(
        message, path,
        {kFileOpenError, 0, S_ISDIR(info.st_mode) ? "it is a folder" : "it is not a regular file"});
  }
  const auto length = static_cast<uint64_t>(info.st_size);
  // Tested before reading, so a short file gets this message rather than that of a failed read.
  if (length < kWaveformHeaderSize) {
    return ReadFailed(message, path, {kFileFormatError, 0, kShorterThanHeader});
  }
  unsigned char bytes[kWaveformHeaderSize];
  const ssize_t got = ReadFull(fd, bytes, sizeof bytes);
  if (got < 0 || static_cast<std::size_t>(got) != sizeof bytes) {
    return ReadFailed(message, path, ShortReadError(got));
  }
  if (const char* fault = WaveformHeaderFault(bytes, length)) {
    return ReadFailed(message, path, {kFileFormatError, 0, fault});
  }
  const WaveformHeader settings = DecodeWaveformHeader(bytes);
  const auto sampleCount = static_cast<uint32_t>(settings.sampleCount);
  const uint64_t blockSize = uint64_t{8} * sampleCount;
  // Staged, so a failed read leaves the recording on screen whole; the store keeps its buffer.
  std::unique_ptr<double[]> staging(new double[sampleCount]);
  // Goes on from byte 256, where reading the header left the descriptor.
  const ssize_t block = ReadFull(fd, staging.get(), blockSize);
  if (block < 0 || static_cast<uint64_t>(block) != blockSize) {
    return ReadFailed(message, path, ShortReadError(block));
  }
  SwapSamplesIfBigEndian(staging.get(), sampleCount);
  // Nothing after this point can fail, so store and header change together or not at all.
  std::memcpy(store.data(), staging.get(), blockSize);
  header = settings;
  return true;
}

}  // namespace ktv
