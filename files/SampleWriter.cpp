#include "files/SampleWriter.h"

#include "files/SampleWriterFormats.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ktv {

namespace {

constexpr std::size_t kBufferBytes = std::size_t{1} << 20;

std::string Extension(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
    return {};
  }
  return path.substr(dot);
}

}  // namespace

std::optional<SampleFileKind> SampleFileKindOf(const std::string& path) {
  const std::string extension = Extension(path);
  return extension.empty() ? std::nullopt : SampleFileKindNamed(extension.substr(1));
}

std::optional<SampleFileKind> SampleFileKindNamed(const std::string& name) {
  std::string lower = name;
  for (char& c : lower) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  for (const SampleFileKind kind : {SampleFileKind::kCsv, SampleFileKind::kWav,
                                    SampleFileKind::kSigrok, SampleFileKind::kWaveform}) {
    if (lower == SampleFileKindName(kind)) {
      return kind;
    }
  }
  return std::nullopt;
}

const char* SampleFileKindName(SampleFileKind kind) {
  switch (kind) {
    case SampleFileKind::kCsv:
      return "csv";
    case SampleFileKind::kWav:
      return "wav";
    case SampleFileKind::kSigrok:
      return "sr";
    case SampleFileKind::kWaveform:
      break;
  }
  return "zdw";
}

std::unique_ptr<SampleWriter> MakeSampleWriter(SampleFileKind kind, const RecordingInfo& info,
                                               const SampleFileOptions& options) {
  switch (kind) {
    case SampleFileKind::kCsv:
      return MakeCsvSampleWriter(info, options);
    case SampleFileKind::kWav:
      return MakeWavSampleWriter(info, options);
    case SampleFileKind::kWaveform:
      return MakeWaveformSampleWriter(info, options);
    case SampleFileKind::kSigrok:
      break;
  }
  return nullptr;
}

bool SampleWriter::Fail(const char* message) {
  if (!failed_) {
    error_ = {message, file_.systemError()};
  }
  failed_ = true;
  return false;
}

bool SampleWriter::Open(const std::string& path) {
  buffer_.resize(kBufferBytes);
  if (file_.Open(path, options_.sync) != AtomicFile::OpenResult::kOk) {
    failed_ = true;
    error_ = {kFileOpenError, file_.systemError()};
    return false;
  }
  // Held from before the file is in place until Finish closes it: a reader that finds the
  // lock held follows the recording as it grows.
  if (options_.durable && !file_.LockExclusive()) {
    return Fail(kFileOpenError);
  }
  const std::string header = Header(0);
  headerSize_ = header.size();
  fileBytes_.store(headerSize_, std::memory_order_relaxed);
  if (!file_.Write(header.data(), header.size())) {
    return Fail(kFileWriteError);
  }
  if (options_.durable && ValidWith(0) && (!file_.SyncData() || !file_.Publish())) {
    return Fail(kFileWriteError);
  }
  return true;
}

bool SampleWriter::OpenDescriptor(int fd) {
  buffer_.resize(kBufferBytes);
  descriptor_ = fd;
  struct stat status {};
  descriptorRegular_ = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  const int flags = ::fcntl(fd, F_GETFL);
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  // Appended to, the header could not be written back where it is.
  descriptorStart_ = descriptorRegular_ && flags >= 0 && (flags & O_APPEND) == 0 ? at : -1;
  holdAll_ = !HeaderForUnknownCount();
  const std::string header = Header(HeaderHasCount() ? -1 : 0);
  headerSize_ = header.size();
  fileBytes_.store(headerSize_, std::memory_order_relaxed);
  if (holdAll_) {
    return true;
  }
  if (!WriteAll(fd, header.data(), header.size())) {
    failed_ = true;
    error_ = {kFileWriteError, errno};
    return false;
  }
  descriptorBytes_ = headerSize_;
  return true;
}

bool SampleWriter::DescriptorFailed() {
  failed_ = true;
  error_ = {kFileWriteError, errno};
  return false;
}

bool SampleWriter::RewriteDescriptorHeader() {
  if (!HeaderHasCount() || descriptorStart_ < 0 || holdAll_) {
    return true;
  }
  const std::string header = Header(count_);
  for (std::size_t done = 0; done < header.size();) {
    const ssize_t put = ::pwrite(descriptor_, header.data() + done, header.size() - done,
                                 descriptorStart_ + static_cast<off_t>(done));
    if (put < 0 && errno == EINTR) {
      continue;
    }
    if (put <= 0) {
      return DescriptorFailed();
    }
    done += static_cast<std::size_t>(put);
  }
  return true;
}

bool SampleWriter::Append(const double* samples, std::size_t count) {
  if (failed_) {
    return false;
  }
  const std::size_t maxBytes = MaxSampleBytes();
  while (count > 0) {
    std::size_t room = (buffer_.size() - used_) / maxBytes;
    if (room == 0 && holdAll_) {
      buffer_.resize(buffer_.size() * 2);
      room = (buffer_.size() - used_) / maxBytes;
    }
    if (room == 0) {
      if (!Flush()) {
        return false;
      }
      room = buffer_.size() / maxBytes;
    }
    const std::size_t take = std::min(count, room);
    used_ += Format(samples, take, count_, buffer_.data() + used_);
    count_ += static_cast<int64_t>(take);
    samples += take;
    count -= take;
  }
  fileBytes_.store((descriptor_ >= 0 ? descriptorBytes_ : file_.written()) + used_,
                   std::memory_order_relaxed);
  return true;
}

int64_t SampleWriter::WholeSamplesIn(std::size_t bytes) const {
  if (const std::size_t fixed = FixedSampleBytes(); fixed != 0) {
    return static_cast<int64_t>(bytes / fixed);
  }
  return std::count(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(bytes), '\n');
}

bool SampleWriter::Flush() {
  if (holdAll_) {
    return true;
  }
  if (used_ == 0) {
    kept_ = count_;
    return true;
  }
  if (descriptor_ >= 0) {
    std::size_t done = 0;
    while (done < used_) {
      const ssize_t put = ::write(descriptor_, buffer_.data() + done, used_ - done);
      if (put < 0 && errno == EINTR) {
        continue;
      }
      if (put <= 0) {
        break;
      }
      done += static_cast<std::size_t>(put);
    }
    const bool written = done == used_;
    kept_ = written ? count_ : kept_ + WholeSamplesIn(done);
    if (!written) {
      DescriptorFailed();
    }
    descriptorBytes_ += done;
    used_ = 0;
    fileBytes_.store(descriptorBytes_, std::memory_order_relaxed);
    return written;
  }
  const uint64_t before = file_.written();
  if (!file_.Write(buffer_.data(), used_)) {
    // Of this buffer only what reached the file, and of that only whole samples.
    const auto reached = static_cast<std::size_t>(file_.written() - before);
    // An export keeps the previous file instead, so nothing of it.
    kept_ = options_.durable ? kept_ + WholeSamplesIn(reached) : 0;
    uint64_t keep = before;
    if (const std::size_t fixed = FixedSampleBytes(); fixed != 0) {
      keep = before + reached / fixed * fixed;
    } else {
      for (std::size_t i = reached; i > 0; --i) {
        if (buffer_[i - 1] == '\n') {
          keep = before + i;
          break;
        }
      }
    }
    used_ = 0;
    return FailAndSalvage(keep);
  }
  used_ = 0;
  kept_ = count_;
  fileBytes_.store(file_.written(), std::memory_order_relaxed);
  return true;
}

bool SampleWriter::WriteHeader(int64_t count) {
  const std::string header = Header(count);
  return file_.WriteAt(0, header.data(), header.size());
}

bool SampleWriter::Checkpoint() {
  if (failed_ || !Flush()) {
    return false;
  }
  if (descriptor_ >= 0) {
    // The descriptor's reader gets the samples at each checkpoint, and the disk does where
    // it is a file; a pipe, a terminal or a device is not synced.
    if (!RewriteDescriptorHeader()) {
      return false;
    }
    if (options_.durable && descriptorRegular_ && ::fdatasync(descriptor_) != 0) {
      return DescriptorFailed();
    }
    return true;
  }
  if (!options_.durable) {
    return true;
  }
  // Samples first, then the header that counts them: a crash between the two leaves a
  // header that counts fewer, never more than the disk holds.
  if (!file_.SyncData() || (HeaderHasCount() && (!WriteHeader(count_) || !file_.SyncData()))) {
    return FailAndSalvage(file_.written());
  }
  if (!file_.published() && ValidWith(count_) && !file_.Publish()) {
    return Fail(kFileWriteError);
  }
  return true;
}

bool SampleWriter::Finish() {
  if (failed_ || !Flush()) {
    return false;
  }
  if (descriptor_ >= 0) {
    if (!holdAll_) {
      return RewriteDescriptorHeader();
    }
    if (!ValidWith(count_)) {
      // As a file that could not be: nothing is written.
      return count_ == 0 || (errno = EFBIG, DescriptorFailed());
    }
    const std::string header = Header(count_);
    if (!WriteAll(descriptor_, header.data(), header.size()) ||
        !WriteAll(descriptor_, buffer_.data(), used_)) {
      return DescriptorFailed();
    }
    descriptorBytes_ = header.size() + used_;
    used_ = 0;
    kept_ = count_;
    return true;
  }
  if (!ValidWith(count_)) {
    // Never published: nothing to keep.
    file_.Discard();
    return true;
  }
  if (HeaderHasCount() && !WriteHeader(count_)) {
    return FailAndSalvage(file_.written());
  }
  if (!file_.Commit()) {
    return Fail(kFileWriteError);
  }
  return true;
}

bool SampleWriter::FailAndSalvage(uint64_t keep) {
  Fail(kFileWriteError);
  // An export keeps the previous file instead: its temporary file goes.
  if (!options_.durable || keep < headerSize_ || !file_.Truncate(keep)) {
    return false;
  }
  const std::size_t fixed = FixedSampleBytes();
  const auto whole = static_cast<int64_t>(fixed != 0 ? (keep - headerSize_) / fixed : 0);
  if (HeaderHasCount() && !WriteHeader(whole)) {
    return false;
  }
  if (ValidWith(whole) && file_.SyncData()) {
    (void)file_.Publish();
  }
  fileBytes_.store(keep, std::memory_order_relaxed);
  return false;
}

}  // namespace ktv
