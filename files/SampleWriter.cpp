#include "files/SampleWriter.h"

#include "files/SampleWriterFormats.h"
#include "files/WholeLineWrites.h"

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

// Gives null for kSigrok, which has no writer here, so the caller must check the result.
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

SampleWriter::SampleWriter(const RecordingInfo& info, const SampleFileOptions& options)
    : info_(info),
      options_(options),
      operations_(options.operations != nullptr ? *options.operations : SystemFileOperations()),
      file_(operations_) {}

FileError SampleWriter::error() const {
  const std::lock_guard<std::mutex> lock(failure_);
  return error_;
}

bool SampleWriter::Fail(const char* message, int systemError) {
  const std::lock_guard<std::mutex> lock(failure_);
  if (!failed_.load(std::memory_order_relaxed)) {
    error_ = {message, systemError};
    failed_.store(true, std::memory_order_release);
  }
  return false;
}

bool SampleWriter::SyncFailed() {
  {
    const std::lock_guard<std::mutex> lock(failure_);
    syncFailed_ = true;
  }
  return Fail(kFileWriteError, file_.systemError());
}

bool SampleWriter::Open(const std::string& path) {
  buffer_.resize(kBufferBytes);
  if (file_.Open(path, options_.sync) != AtomicFile::OpenResult::kOk) {
    return Fail(kFileOpenError, file_.systemError());
  }
  // Held from before the file is in place until Finish closes it: a reader that finds the
  // lock held follows the recording as it grows.
  if (options_.durable && !file_.LockExclusive()) {
    return Fail(kFileOpenError, file_.systemError());
  }
  const std::string header = Header(0);
  headerSize_ = header.size();
  end_ = headerSize_;
  reached_ = synced_ = {0, headerSize_};
  fileBytes_.store(headerSize_, std::memory_order_relaxed);
  // A kill must not leave a shorter last line that reads as another number; an export's
  // file is not in place until it is whole.
  wholeLines_ = options_.durable && FixedSampleBytes() == 0;
  if (!file_.WriteAt(0, header.data(), header.size())) {
    return Fail(kFileWriteError, file_.systemError());
  }
  if (options_.durable && ValidWith(0) && (!file_.SyncData() || !file_.Publish())) {
    return SyncFailed();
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
  if (!WriteAll(fd, header.data(), header.size(), operations_, options_.stopRequest)) {
    return DescriptorFailed();
  }
  end_ = headerSize_;
  return true;
}

bool SampleWriter::DescriptorFailed() {
  return Fail(kFileWriteError, errno);
}

bool SampleWriter::RewriteDescriptorHeader(int64_t count) {
  if (!HeaderHasCount() || descriptorStart_ < 0 || holdAll_) {
    return true;
  }
  const std::string header = Header(count);
  for (std::size_t done = 0; done < header.size();) {
    const ssize_t put = RetriedOnInterrupt(
        [&] {
          return operations_.WriteAt(descriptor_, header.data() + done, header.size() - done,
                                     descriptorStart_ + static_cast<off_t>(done));
        },
        options_.stopRequest);
    if (put <= 0) {
      return DescriptorFailed();
    }
    done += static_cast<std::size_t>(put);
  }
  return true;
}

bool SampleWriter::SyncDescriptor() {
  return !(options_.durable && descriptorRegular_) ||
         RetriedOnInterrupt([&] { return operations_.SyncData(descriptor_); }) == 0 ||
         DescriptorFailed();
}

bool SampleWriter::DescriptorDurable(const SampleFileMark& mark) {
  // As for a file of ours: the samples on the disk before the header that counts them.
  return SyncDescriptor() && (!HeaderHasCount() || descriptorStart_ < 0 ||
                              (RewriteDescriptorHeader(mark.count) && SyncDescriptor()));
}

bool SampleWriter::Append(const double* samples, std::size_t count) {
  if (failed()) {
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
      if (!WriteBuffer()) {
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
  fileBytes_.store(end_ + used_, std::memory_order_relaxed);
  return true;
}

bool SampleWriter::WriteLines(const char* text, std::size_t size, std::size_t& reached) {
  static const std::size_t pageSize = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  // Pieces written ahead of a hole count once the hole is filled.
  std::vector<FilePiece> ahead;
  reached = 0;
  for (const FilePiece& piece : WholeLineWrites(text, size, end_, pageSize)) {
    if (!file_.WriteAt(piece.offset, text + (piece.offset - end_), piece.size)) {
      return false;
    }
    ahead.push_back(piece);
    for (bool grew = true; grew;) {
      grew = false;
      for (const FilePiece& done : ahead) {
        if (done.offset == end_ + reached) {
          reached += done.size;
          grew = true;
        }
      }
    }
  }
  return true;
}

int64_t SampleWriter::WholeSamplesIn(std::size_t bytes) const {
  if (const std::size_t fixed = FixedSampleBytes(); fixed != 0) {
    return static_cast<int64_t>(bytes / fixed);
  }
  return std::count(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(bytes), '\n');
}

bool SampleWriter::WriteBuffer() {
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
      const ssize_t put = RetriedOnInterrupt(
          [&] { return operations_.Write(descriptor_, buffer_.data() + done, used_ - done); },
          options_.stopRequest);
      if (put <= 0) {
        break;
      }
      done += static_cast<std::size_t>(put);
    }
    const bool written = done == used_;
    kept_ = written ? count_ : kept_ + WholeSamplesIn(done);
    end_ += done;
    used_ = 0;
    fileBytes_.store(end_, std::memory_order_relaxed);
    return written || DescriptorFailed();
  }
  std::size_t reached = 0;
  const bool written = wholeLines_ ? WriteLines(buffer_.data(), used_, reached)
                                   : file_.WriteAt(end_, buffer_.data(), used_, &reached);
  if (!written) {
    // Of this buffer only what reached the file, and of that only whole samples.
    std::size_t whole =
        FixedSampleBytes() != 0 ? reached / FixedSampleBytes() * FixedSampleBytes() : 0;
    for (std::size_t i = reached; FixedSampleBytes() == 0 && i > 0; --i) {
      if (buffer_[i - 1] == '\n') {
        whole = i;
        break;
      }
    }
    reached_ = {count_ - WholeSamplesIn(used_) + WholeSamplesIn(whole), end_ + whole};
    used_ = 0;
    return Fail(kFileWriteError, file_.systemError());
  }
  end_ += used_;
  used_ = 0;
  reached_ = {count_, end_};
  kept_ = count_;
  fileBytes_.store(end_, std::memory_order_relaxed);
  return true;
}

bool SampleWriter::WriteHeader(int64_t count) {
  const std::string header = Header(count);
  return file_.WriteAt(0, header.data(), header.size());
}

bool SampleWriter::Flush(SampleFileMark& mark) {
  if (failed() || !WriteBuffer()) {
    return false;
  }
  mark = {count_, end_};
  return true;
}

bool SampleWriter::Durable(const SampleFileMark& mark, bool syncHeader) {
  // A header never counts a sample that a successful sync has not made durable: the samples
  // are synced first, then the header that counts them is written, so a crash between the
  // two leaves a header that counts fewer, never more than the disk holds.
  if (!file_.SyncData()) {
    return SyncFailed();
  }
  synced_ = mark;
  if (HeaderHasCount() && (!WriteHeader(mark.count) || (syncHeader && !file_.SyncData()))) {
    return SyncFailed();
  }
  return true;
}

bool SampleWriter::MakeDurable(const SampleFileMark& mark) {
  if (failed()) {
    return false;
  }
  if (descriptor_ >= 0) {
    // The descriptor's reader gets the samples at each flush, and the disk does where it is
    // a file; a pipe, a terminal or a device is not synced.
    return DescriptorDurable(mark);
  }
  if (!options_.durable) {
    return true;
  }
  if (!Durable(mark, true)) {
    return false;
  }
  if (!file_.published() && ValidWith(mark.count) && !file_.Publish()) {
    return SyncFailed();
  }
  return true;
}

bool SampleWriter::Checkpoint() {
  SampleFileMark mark;
  return Flush(mark) && MakeDurable(mark);
}

bool SampleWriter::Finish() {
  if (finished_) {
    return !failed();
  }
  if (!failed()) {
    WriteBuffer();
  }
  if (failed()) {
    Salvage();
    finished_ = true;
    return false;
  }
  finished_ = true;
  if (descriptor_ >= 0) {
    if (!holdAll_) {
      return DescriptorDurable({count_, end_});
    }
    if (!ValidWith(count_)) {
      // As a file that could not be: nothing is written.
      return count_ == 0 || (errno = EFBIG, DescriptorFailed());
    }
    const std::string header = Header(count_);
    if (!WriteAll(descriptor_, header.data(), header.size(), operations_, options_.stopRequest) ||
        !WriteAll(descriptor_, buffer_.data(), used_, operations_, options_.stopRequest)) {
      return DescriptorFailed();
    }
    end_ = header.size() + used_;
    used_ = 0;
    kept_ = count_;
    // Written whole only now: where the descriptor is a file, on the disk before it is done.
    return SyncDescriptor();
  }
  if (!ValidWith(count_)) {
    // Never published: nothing to keep.
    file_.Discard();
    return true;
  }
  // The final header only once the samples it counts are on the disk; the commit syncs it.
  if (!Durable({count_, end_}, false) || (!file_.Commit(options_.stopRequest) && !SyncFailed())) {
    Salvage();
    return false;
  }
  return true;
}

void SampleWriter::Salvage() {
  finished_ = true;
  if (descriptor_ >= 0) {
    return;
  }
  // An export keeps the previous file instead: its new file goes.
  if (!options_.durable) {
    kept_ = 0;
    file_.Discard();
    return;
  }
  bool syncFailed = false;
  {
    const std::lock_guard<std::mutex> lock(failure_);
    syncFailed = syncFailed_;
  }
  // After a failed write, the whole samples that reached the file are kept if a sync can
  // still make them durable.
  if (!syncFailed && reached_.bytes >= headerSize_ && file_.Truncate(reached_.bytes) &&
      Durable(reached_, true)) {
    if (ValidWith(reached_.count)) {
      (void)file_.Publish();
    }
    fileBytes_.store(reached_.bytes, std::memory_order_relaxed);
    kept_ = file_.published() ? reached_.count : 0;
    file_.Discard();
    return;
  }
  // After a failed sync only what the last good one made durable: the rest may be gone from
  // the disk whatever the system shows now. The header is written to count exactly that,
  // which is true whether or not this write reaches the disk.
  if (file_.Truncate(synced_.bytes) && HeaderHasCount()) {
    (void)WriteHeader(synced_.count);
  }
  fileBytes_.store(synced_.bytes, std::memory_order_relaxed);
  kept_ = file_.published() ? synced_.count : 0;
  file_.Discard();
}

}  // namespace ktv
