/*
 * Opens a recording, picks a parser from its first bytes, then hands out the samples as doubles.
 * Open comes first, once per reader; both parsers leave the descriptor at the first sample and set
 * count_, left_ and dataOffset_ for MapRest and Read. Read moves the descriptor and left_ forward
 * together, while MapRest takes everything left and zeroes left_, so a later Read reports the end.
 * wavBits_ selects the sample conversion. Failures return false with the reason in FileError; the
 * destructor releases the descriptor and the mapping.
 */
#include "files/SampleFileReader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include "files/AtomicFile.h"
#include "files/Recording.h"
#include "files/WavHeader.h"
#include "files/WaveformFile.h"

namespace ktv {

namespace {

constexpr uint16_t kFormatIeeeFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;
// The LIST chunk is read whole only up to this size; a larger one is skipped.
constexpr uint32_t kMaxListBytes = 1 << 16;
// Of a ds64 or fmt chunk only the fields read: whatever size it claims, no more is held.
constexpr uint32_t kMostFormatBytes = 64;
// Samples converted per Read of a 32-bit file: 65536 floats, so floats_ holds 256 KiB however long
// the recording is.
constexpr std::size_t kFloatPiece = 1 << 16;

uint16_t U16(const unsigned char* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
// Each byte is widened before its shift, because p[3] << 24 as an int could run into the sign bit.
// Building the value from bytes works on any host byte order and at any alignment: 10 27 00 00
// gives 0x2710.
uint32_t U32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t U64(const unsigned char* p) {
  return U32(p) | (static_cast<uint64_t>(U32(p + 4)) << 32);
}

bool Fail(FileError& error, const FileError& failure) {
  error = failure;
  return false;
}

// The system error number is 0 because the content is at fault, not a system call.
bool Malformed(FileError& error, const char* detail) {
  return Fail(error, {kFileFormatError, 0, detail});
}

// The settings an INFO list carries: its ICMT text.
void ReadInfoList(const std::string& list, RecordingInfo& info) {
  std::size_t at = 4;  // after "INFO"
  // An entry is a 4-byte id, a 4-byte size and the text. This condition also keeps list.size() -
  // at - 8 below from wrapping around.
  while (at + 8 <= list.size()) {
    const auto* p = reinterpret_cast<const unsigned char*>(list.data() + at);
    const uint32_t size = U32(p + 4);
    if (size > list.size() - at - 8) {
      return;
    }
    if (std::memcmp(p, "ICMT", 4) == 0) {
      std::string text = list.substr(at + 8, size);
      // Cuts the text at its first NUL, since the entry's size may count a terminator.
      text.resize(std::strlen(text.c_str()));
      ReadInfoComment(text, info);
    }
    // An odd size is followed by a pad byte that it does not count: a 5-byte text advances by 8 +
    // 5 + 1 = 14.
    at += 8 + size + (size & 1);
  }
}

}  // namespace

SampleFileReader::~SampleFileReader() {
  if (mapping_ != nullptr) {
    ::munmap(mapping_, mappingSize_);
  }
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

bool SampleFileReader::Open(const std::string& path, FileError& error) {
  // Non-blocking, so a FIFO or a device refuses here instead of waiting for a writer.
  fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) {
    return Fail(error, {kFileOpenError, errno});
  }
  struct stat status {};
  if (::fstat(fd_, &status) != 0) {
    return Fail(error, {kFileReadError, errno});
  }
  if (!S_ISREG(status.st_mode)) {
    return Fail(error, {kFileOpenError, S_ISDIR(status.st_mode) ? EISDIR : EINVAL,
                        S_ISDIR(status.st_mode) ? "it is a folder" : "it is not a regular file"});
  }
  const auto length = static_cast<uint64_t>(status.st_size);
  ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
  unsigned char magic[12] = {};
  if (length >= 12) {
    if (const long got = ReadFull(fd_, magic, sizeof magic);
        got != static_cast<ssize_t>(sizeof magic)) {
      return Fail(error, ShortReadError(got));
    }
    if ((std::memcmp(magic, "RIFF", 4) == 0 || std::memcmp(magic, "RF64", 4) == 0) &&
        std::memcmp(magic + 8, "WAVE", 4) == 0) {
      return OpenWav(length, error);
    }
    // OpenWaveform reads its header from byte 0, so the 12 bytes just read must be given back.
    if (::lseek(fd_, 0, SEEK_SET) != 0) {
      return Fail(error, {kFileReadError, errno});
    }
  }
  return OpenWaveform(length, error);
}

// The checks of ReadWaveformFile, in its order.
bool SampleFileReader::OpenWaveform(uint64_t length, FileError& error) {
  unsigned char bytes[kWaveformHeaderSize] = {};
  // For a shorter file the bytes stay zero, and the check below gets the true length to judge by.
  if (length >= kWaveformHeaderSize) {
    if (const long got = ReadFull(fd_, bytes, sizeof bytes);
        got != static_cast<ssize_t>(sizeof bytes)) {
      return Fail(error, ShortReadError(got));
    }
  }
  if (const char* fault = WaveformHeaderFault(bytes, length)) {
    return Malformed(error, fault);
  }
  const auto clockDivider = static_cast<int32_t>(U32(bytes + 4));
  const uint32_t sampleCount = U32(bytes + 8);
  const auto triggerMode = static_cast<int32_t>(U32(bytes + 12));
  info_.clockDivider = clockDivider;
  info_.triggerMode = static_cast<uint8_t>(triggerMode);
  info_.triggerThreshold = std::bit_cast<double>(U64(bytes + 16));
  count_ = left_ = sampleCount;
  dataOffset_ = kWaveformHeaderSize;
  return true;
}

// Walks the chunks from byte 12 and stops at the data chunk. So fmt, and ds64 where it is needed,
// must come earlier, and a LIST chunk after the samples is not read.
bool SampleFileReader::OpenWav(uint64_t length, FileError& error) {
  uint64_t at = 12;
  uint64_t ds64Data = 0;
  bool haveDs64 = false;
  bool haveFormat = false;
  uint32_t rate = 0;
  while (at + 8 <= length) {
    unsigned char chunk[8];
    if (const long got = ReadFull(fd_, chunk, 8); got != 8) {
      return Fail(error, ShortReadError(got));
    }
    const uint32_t size = U32(chunk + 4);
    at += 8;
    const uint64_t next = at + size + (size & 1);
    if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) {
        return Malformed(error, "its data chunk comes before its fmt chunk");
      }
      // All ones is RF64's mark that the size did not fit 32 bits and stands in ds64. The check
      // below subtracts instead of adding, so a huge 64-bit size cannot wrap past it; at never
      // exceeds length here.
      const uint64_t dataSize = size == 0xFFFFFFFFu && haveDs64 ? ds64Data : size;
      // A file cut short (a crash) still has the samples up to its header's count; one
      // shorter than that is not ours to guess at.
      if (length - at < dataSize) {
        return Malformed(error, "it holds fewer samples than its data chunk counts");
      }
      // The divisor is 4 or 8, as fmt admits only 32 or 64 bits. Bytes after the last whole sample
      // are dropped: 10 bytes of 32-bit floats count as 2 samples.
      count_ = left_ = static_cast<int64_t>(dataSize / (wavBits_ / 8u));
      dataOffset_ = at;
      // A rate that divides the base rate gives the divider directly. Otherwise the divider
      // already in info_ stays, and the check below accepts it only if its whole rate equals the
      // one in the header.
      info_.clockDivider = rate != 0 && kBaseRateHz % rate == 0
                               ? static_cast<int32_t>(kBaseRateHz / rate)
                               : info_.clockDivider;
      if (WholeSampleRate(info_.clockDivider) != rate) {
        return Malformed(error, "its sample rate is none of the instrument's clocks");
      }
      floats_.resize(wavBits_ == 32 ? kFloatPiece : 0);
      return true;
    }
    if (std::memcmp(chunk, "ds64", 4) == 0 || std::memcmp(chunk, "fmt ", 4) == 0 ||
        (std::memcmp(chunk, "LIST", 4) == 0 && size <= kMaxListBytes)) {
      if (size > length - at) {
        return Malformed(error, "a chunk ends before its size");
      }
      const uint32_t kept = chunk[0] == 'L' ? size : std::min(size, kMostFormatBytes);
      std::string body(kept, '\0');
      if (ReadFull(fd_, body.data(), kept) != static_cast<ssize_t>(kept)) {
        return Malformed(error, "a chunk ends before its size");
      }
      const auto* p = reinterpret_cast<const unsigned char*>(body.data());
      // The first letter is enough: data was handled above, so only ds64 starts with d here. Its
      // data size follows the 8-byte RIFF size. A size of at least 24 also means the kept bytes
      // cover the field.
      if (chunk[0] == 'd' && size >= 24) {
        ds64Data = U64(p + 8);
        haveDs64 = true;
      } else if (chunk[0] == 'f' && size >= 16) {
        const uint16_t tag = U16(p);
        const uint16_t bits = U16(p + 14);
        // Extensible: the sub-format GUID's first two bytes are the format tag.
        const uint16_t subTag = tag == kFormatExtensible && size >= 40 ? U16(p + 24) : tag;
        if (subTag != kFormatIeeeFloat || U16(p + 2) != 1 || (bits != 32 && bits != 64)) {
          return Malformed(error, "its samples are not one channel of 32- or 64-bit floats");
        }
        wavBits_ = bits;
        rate = U32(p + 4);
        haveFormat = true;
      } else if (chunk[0] == 'L' && body.compare(0, 4, "INFO") == 0) {
        ReadInfoList(body, info_);
      }
    }
    // Seeks to an absolute offset, because the body may have been read in part or not at all.
    // Seeking past the end is no error; the loop then ends and the file is refused for lacking a
    // data chunk.
    if (::lseek(fd_, static_cast<off_t>(next), SEEK_SET) < 0) {
      return Fail(error, {kFileReadError, errno});
    }
    at = next;
  }
  return Malformed(error, "it has no data chunk");
}

// Every null return leaves left_ and the descriptor as they were, so the caller can go on with
// Read instead.
const double* SampleFileReader::MapRest(std::size_t& count) {
  const bool doubles = wavBits_ == 0 || wavBits_ == 64;
  if (std::endian::native != std::endian::little || !doubles || left_ == 0 || mapping_ != nullptr) {
    return nullptr;
  }
  // Samples already read are skipped: after 100 of them the start lies 800 bytes past dataOffset_.
  // A start off the 8-byte boundary, such as 44, cannot be used as a double pointer.
  const uint64_t start = dataOffset_ + static_cast<uint64_t>(count_ - left_) * sizeof(double);
  if (start % alignof(double) != 0) {
    return nullptr;
  }
  const std::size_t size = start + static_cast<std::size_t>(left_) * sizeof(double);
  // The mapping begins at byte 0 because mmap wants a page-aligned offset; its size therefore
  // includes the header and any samples already read.
  void* mapping = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd_, 0);
  if (mapping == MAP_FAILED) {
    return nullptr;
  }
  mapping_ = mapping;
  mappingSize_ = size;
  count = static_cast<std::size_t>(left_);
  left_ = 0;
  return reinterpret_cast<const double*>(static_cast<const char*>(mapping) + start);
}

// May give fewer samples than asked before the end, as a 32-bit file yields at most one floats_
// buffer per call. Callers loop until got is 0.
bool SampleFileReader::Read(double* out, std::size_t max, std::size_t& got, FileError& error) {
  got = static_cast<std::size_t>(std::min<int64_t>(left_, static_cast<int64_t>(max)));
  if (got == 0) {
    return true;
  }
  if (wavBits_ == 32) {
    got = std::min(got, floats_.size());
    const std::size_t bytes = got * sizeof(float);
    if (const long read = ReadFull(fd_, floats_.data(), bytes);
        read != static_cast<ssize_t>(bytes)) {
      return Fail(error, ShortReadError(read));
    }
    for (std::size_t i = 0; i < got; ++i) {
      uint32_t bits;
      std::memcpy(&bits, &floats_[i], 4);
      if constexpr (std::endian::native == std::endian::big) {
        bits = __builtin_bswap32(bits);
      }
      out[i] = static_cast<double>(std::bit_cast<float>(bits));
    }
  } else {
    // Doubles straight into the caller's buffer: no copy in between.
    const std::size_t bytes = got * sizeof(double);
    if (const long read = ReadFull(fd_, out, bytes); read != static_cast<ssize_t>(bytes)) {
      return Fail(error, ShortReadError(read));
    }
    if constexpr (std::endian::native == std::endian::big) {
      for (std::size_t i = 0; i < got; ++i) {
        out[i] = std::bit_cast<double>(__builtin_bswap64(std::bit_cast<uint64_t>(out[i])));
      }
    }
  }
  // Reached only after the whole piece was read and converted, so a failed read leaves left_
  // unchanged.
  left_ -= static_cast<int64_t>(got);
  return true;
}

}  // namespace ktv
