#include "files/RecordingFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "files/AtomicFile.h"
#include "files/HeaderBytes.h"
#include "files/SigrokSessionReader.h"
#include "files/WavLayout.h"
#include "files/WaveformFile.h"
#include "files/ZipDirectory.h"
#include "numtext/NumberFormat.h"

namespace ktv {

namespace {

// How often a header being rewritten is read again before the count is left as it was.
constexpr int kMostHeaderReads = 100;

bool Fail(FileError& error, const FileError& failure) {
  error = failure;
  return false;
}

// Whether a recorder holds the file's lock now (it is still writing it).
bool HeldByWriter(int fd) {
  if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
    ::flock(fd, LOCK_UN);
    return false;
  }
  return errno == EWOULDBLOCK;
}

// What a file that failed the waveform file's checks is, where its first bytes tell: a
// complaint about a header field of the waveform file would say nothing to its owner.
const char* OtherKind(const unsigned char* head, std::size_t got) {
  struct Magic {
    const char* bytes;
    std::size_t size;
    const char* text;
  };
  static constexpr Magic kMagics[] = {
      {"\x89PNG\r\n\x1a\n", 8, "a PNG image: the window opens .zdw, .wav and .sr recordings"},
      {"fLaC", 4, "a FLAC file: the window opens .zdw, .wav and .sr recordings"},
      {"OggS", 4, "an Ogg file: the window opens .zdw, .wav and .sr recordings"},
      {"ID3", 3, "an MP3 file: the window opens .zdw, .wav and .sr recordings"},
      {"\x1f\x8b", 2, "a gzip-compressed file: the window opens .zdw, .wav and .sr recordings"},
      {"RIFF", 4, "a RIFF file that is not a WAV: the window opens .zdw, .wav and .sr recordings"},
  };
  for (const Magic& magic : kMagics) {
    if (got >= magic.size && std::memcmp(head, magic.bytes, magic.size) == 0) {
      return magic.text;
    }
  }
  const bool text = got > 0 && std::all_of(head, head + got, [](unsigned char c) {
                      return (c >= 0x20 && c < 0x7f) || c == '\t' || c == '\r' || c == '\n';
                    });
  return text ? "a text file: the window opens .zdw, .wav and .sr recordings" : nullptr;
}

std::string CanonicalPath(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) {
    return path;
  }
  std::string canonical = resolved;
  std::free(resolved);
  return canonical;
}

}  // namespace

RecordingFile::~RecordingFile() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
  if (unpackedFd_ >= 0) {
    ::close(unpackedFd_);
  }
}

bool RecordingFile::Read(int64_t first, std::size_t n, double* out, FileError& error) const {
  if (changed()) {
    return Fail(error, change_);
  }
  const int64_t have = count();
  if (first < 0 || first > have || n > static_cast<uint64_t>(have - first)) {
    return Fail(error, {kFileReadError, 0, "the samples asked for lie beyond the recording"});
  }
  if (!memory_.empty()) {
    std::copy_n(memory_.data() + first, n, out);
    return true;
  }
  return stored_.Read(first, n, out, error);
}

bool RecordingFile::StoredInPlace(int& fd, uint64_t& offset, SampleFormat& format) const {
  const std::vector<StoredRun>& runs = stored_.runs();
  if (runs.size() != 1 || runs.front().fd != fd_) {
    return false;
  }
  fd = fd_;
  offset = runs.front().offset;
  format = stored_.format();
  return true;
}

bool RecordingFile::CacheKey(IndexCacheKey& key, FileError& error) const {
  if (!IndexCacheKeyOf(fd_, canonicalPath_, key)) {
    return Fail(error, {kFileReadError, errno});
  }
  const FileState now{key.device, key.inode, key.size, key.modifiedNs};
  return following() || now == state_ || Fail(error, {kFileReadError, 0, kChangedInPlace});
}

bool RecordingFile::Unchanged(FileError& error) {
  if (changed()) {
    return Fail(error, change_);
  }
  if (following() || FileUnchanged(state_, fd_, path_, change_)) {
    return true;
  }
  changed_.store(true, std::memory_order_release);
  return Fail(error, change_);
}

bool RecordingFile::RefreshedCount(int64_t& count, FileError& error) const {
  struct stat status {};
  if (::fstat(fd_, &status) != 0) {
    return Fail(error, {kFileReadError, errno});
  }
  const auto length = static_cast<uint64_t>(status.st_size);
  if (length < dataOffset_) {
    return Fail(error, {kFileReadError, 0, kBecameShorter});
  }
  // The writer rewrites the header in place: only two reads that agree are one header.
  std::string header(dataOffset_, '\0');
  std::string again(dataOffset_, '\0');
  bool agreed = false;
  for (int read = 0; read < kMostHeaderReads && !agreed; ++read) {
    if (ReadFullAt(fd_, header.data(), header.size(), 0) != static_cast<long>(header.size()) ||
        ReadFullAt(fd_, again.data(), again.size(), 0) != static_cast<long>(again.size())) {
      return Fail(error, {kFileReadError, errno});
    }
    agreed = header == again;
  }
  count = this->count();
  if (!agreed) {
    return true;  // still being rewritten: the next refresh reads it
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(header.data());
  uint64_t claimed = 0;
  std::size_t sampleBytes = sizeof(double);
  if (kind_ == RecordingKind::kWaveform) {
    if (WaveformHeaderFault(bytes, length) != nullptr) {
      return Fail(error, {kFileReadError, 0, kChangedInPlace});
    }
    claimed = static_cast<uint64_t>(DecodeWaveformHeader(bytes).sampleCount);
  } else {
    MemoryHeaderBytes in(header);
    WavLayout layout;
    RecordingInfo info;
    FileError parsed;
    if (header.size() < 12 || !IsWavStart(bytes) ||
        !ParseWavHeader(bytes, in, length, layout, info, parsed) ||
        layout.dataOffset != dataOffset_ || layout.format.encoding != stored_.format().encoding) {
      return Fail(error, {kFileReadError, 0, kChangedInPlace});
    }
    sampleBytes = StoredSampleBytes(layout.format.encoding);
    claimed = layout.dataBytes / sampleBytes;
  }
  count = static_cast<int64_t>(std::min(claimed, (length - dataOffset_) / sampleBytes));
  return true;
}

bool RecordingFile::Refresh(FileError& error) {
  if (!following_) {
    return true;
  }
  // Asked first: once the lock is free every write before its release can be read.
  const bool finished = !HeldByWriter(fd_);
  int64_t fresh = 0;
  if (!RefreshedCount(fresh, error)) {
    return false;
  }
  if (fresh < count()) {
    return Fail(error, {kFileReadError, 0, kBecameShorter});
  }
  count_.store(fresh, std::memory_order_release);
  if (finished) {
    // What the recorder left is the file from now on.
    if (!FileStateOf(fd_, state_)) {
      return Fail(error, {kFileReadError, errno});
    }
    following_ = false;
  }
  return true;
}

std::unique_ptr<RecordingFile> OpenRecordingFile(const std::string& path, FileError& error) {
  std::unique_ptr<RecordingFile> file(new RecordingFile());
  // Non-blocking, so a FIFO or a device refuses here instead of waiting for a writer.
  file->fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  const int fd = file->fd_;
  if (fd < 0) {
    Fail(error, {kFileOpenError, errno});
    return nullptr;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    Fail(error, {kFileReadError, errno});
    return nullptr;
  }
  if (!S_ISREG(status.st_mode)) {
    const bool folder = S_ISDIR(status.st_mode);
    Fail(error, {kFileOpenError, folder ? EISDIR : EINVAL,
                 folder ? "it is a folder" : "it is not a regular file"});
    return nullptr;
  }
  const auto length = static_cast<uint64_t>(status.st_size);
  file->path_ = path;
  file->canonicalPath_ = CanonicalPath(path);
  if (!FileStateOf(fd, file->state_)) {
    Fail(error, {kFileReadError, errno});
    return nullptr;
  }
  unsigned char head[kWaveformHeaderSize] = {};
  const long got = ReadFullAt(fd, head, sizeof head, 0);
  if (got < 0) {
    Fail(error, {kFileReadError, errno});
    return nullptr;
  }
  const auto have = static_cast<std::size_t>(got);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  if (have >= 12 && IsWavStart(head)) {
    FileHeaderBytes in(fd);
    WavLayout layout;
    if (!ParseWavHeader(head, in, length, layout, file->info_, error)) {
      return nullptr;
    }
    file->kind_ = RecordingKind::kWav;
    file->following_ = HeldByWriter(fd);
    file->dataOffset_ = layout.dataOffset;
    const std::size_t sampleBytes = StoredSampleBytes(layout.format.encoding);
    const uint64_t claimed = layout.dataBytes / sampleBytes;
    const uint64_t there = (length - layout.dataOffset) / sampleBytes;
    file->count_ = static_cast<int64_t>(std::min(claimed, there));
    file->stored_ = StoredSamples(layout.format, {{0, fd, layout.dataOffset}});
    file->description_ = DescribeWav(layout, file->info_);
    // A file being written holds more than its last checkpoint counts, never less; one
    // that is not was cut short (sox opens what is there, and so do we), unless its header
    // never claimed a length.
    if (!file->following_ && claimed > there && !layout.lengthUnknown) {
      file->note_ = "its header counts " + FormatInt(static_cast<int64_t>(claimed)) +
                    " samples, the file holds " + FormatInt(static_cast<int64_t>(there)) +
                    ": those are read";
    }
  } else if (have >= 4 && IsZipStart(head) &&
             (have != kWaveformHeaderSize || WaveformHeaderFault(head, length) != nullptr)) {
    // A waveform file has no magic: one whose first word reads as a zip's and whose fields
    // pass its checks is one, as the window's Open reads it (no session's header passes them).
    SigrokSessionLayout session;
    if (!ReadSigrokSession(fd, length, session, error)) {
      return nullptr;
    }
    file->kind_ = RecordingKind::kSigrok;
    file->unpackedFd_ = session.unpackedFd;
    SetClockFromRate(session.rateHz, file->info_);
    file->info_.serial = std::move(session.serial);
    file->info_.startUtcSeconds = session.startUtcSeconds;
    file->count_ = session.count;
    file->stored_ = StoredSamples({SampleEncoding::kFloat32, 1.0}, std::move(session.runs));
    file->description_ = std::move(session.description);
    file->note_ = std::move(session.note);
  } else {
    // The checks of ReadWaveformFile, in its order and with its texts.
    const char* fault = nullptr;
    if (length < kWaveformHeaderSize) {
      fault = WaveformHeaderFault(head, length);
    } else if (have != kWaveformHeaderSize) {
      Fail(error, ShortReadError(got));
      return nullptr;
    } else {
      fault = WaveformHeaderFault(head, length);
    }
    if (fault != nullptr) {
      // Too short to be one is said as ReadWaveformFile says it; past that, a header field
      // is named only if the file may be a waveform file at all.
      const char* other = length >= kWaveformHeaderSize ? OtherKind(head, have) : nullptr;
      Fail(error, {kFileFormatError, 0, other != nullptr ? other : fault});
      return nullptr;
    }
    const WaveformHeader header = DecodeWaveformHeader(head);
    file->kind_ = RecordingKind::kWaveform;
    file->info_.clockDivider = header.clockDivider;
    file->info_.triggerMode = header.triggerMode;
    file->info_.triggerThreshold = header.triggerThreshold;
    file->following_ = HeldByWriter(fd);
    file->dataOffset_ = kWaveformHeaderSize;
    file->stored_ = StoredSamples({SampleEncoding::kFloat64, 1.0}, {{0, fd, kWaveformHeaderSize}});
    file->count_ = header.sampleCount;
    file->description_ = kWaveformDescription;
    if (!file->following_) {
      // At most 8 MB: the view and the statistics read it as they read the window's store.
      std::vector<double> samples(static_cast<std::size_t>(header.sampleCount));
      const std::size_t bytes = samples.size() * sizeof(double);
      const long block = ReadFullAt(fd, samples.data(), bytes, kWaveformHeaderSize);
      if (block < 0 || static_cast<std::size_t>(block) != bytes) {
        Fail(error, ShortReadError(block));
        return nullptr;
      }
      DecodeInPlace({SampleEncoding::kFloat64, 1.0}, samples.data(), samples.size());
      file->memory_ = std::move(samples);
    }
  }
  return file;
}

}  // namespace ktv
