/*
 * Opens a recording by path or from a descriptor and hands out its samples in order. Either way of
 * opening fills the same description and count; afterwards stream_ decides whether Read takes
 * samples from the descriptor or from file_. Read and MapRest share position_, the next unread
 * sample, and stop at count_. Opening does not set position_ back, so a reader serves one
 * recording.
 */
#include "files/SampleFileReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "files/AtomicFile.h"
#include "files/HeaderBytes.h"
#include "files/WavLayout.h"
#include "files/WaveformFile.h"
#include "files/ZipDirectory.h"
#include "numtext/NumberFormat.h"

namespace ktv {

namespace {

bool Fail(FileError& error, const FileError& failure) {
  error = failure;
  return false;
}

}  // namespace

SampleFileReader::~SampleFileReader() = default;

bool SampleFileReader::Open(const std::string& path, FileError& error) {
  file_ = OpenRecordingFile(path, error);
  if (file_ == nullptr) {
    return false;
  }
  info_ = file_->info();
  kind_ = file_->kind();
  description_ = file_->description();
  note_ = file_->note();
  count_ = file_->count();
  return true;
}

bool SampleFileReader::OpenStream(int fd, FileError& error,
                                  const std::atomic<int32_t>* stopRequest) {
  stopRequest_ = stopRequest;
  StreamHeaderBytes in(fd, stopRequest);
  unsigned char head[kWaveformHeaderSize] = {};
  // Twelve bytes are enough to tell a WAV. A shorter stream leaves zeros in head and goes on to
  // the waveform checks.
  const long got = in.ReadAt(0, head, 12);
  if (got < 0) {
    return Fail(error, {kFileReadError, errno});
  }
  if (got == 12 && IsWavStart(head)) {
    WavLayout layout;
    if (!ParseWavHeader(head, in, kUnknownLength, layout, info_, error)) {
      return false;
    }
    kind_ = RecordingKind::kWav;
    streamFormat_ = layout.format;
    streamLengthUnknown_ = layout.lengthUnknown;
    count_ = static_cast<int64_t>(layout.dataBytes / StoredSampleBytes(layout.format.encoding));
    description_ = DescribeWav(layout, info_);
  } else {
    // Fewer than 12 bytes means the stream has already ended, so no more is asked for.
    const long rest = got == 12 ? in.ReadAt(12, head + 12, kWaveformHeaderSize - 12) : 0;
    if (rest < 0) {
      return Fail(error, {kFileReadError, errno});
    }
    // When the header is cut short, this is the stream's whole length and is checked as such.
    const uint64_t have = static_cast<uint64_t>(got + rest);
    // The length is known only at the end: the check of it waits for the last sample.
    const char* fault =
        WaveformHeaderFault(head, have < kWaveformHeaderSize ? have : kUnknownLength);
    // A waveform file has no magic: one whose first word reads as a zip's is still one.
    if (fault != nullptr && got >= 4 && IsZipStart(head)) {
      return Fail(error, {kFileFormatError, 0,
                          "a sigrok session, which cannot be read from a stream: open it as a "
                          "file"});
    }
    if (fault != nullptr) {
      return Fail(error, {kFileFormatError, 0, fault});
    }
    const WaveformHeader header = DecodeWaveformHeader(head);
    kind_ = RecordingKind::kWaveform;
    info_.clockDivider = header.clockDivider;
    info_.triggerMode = header.triggerMode;
    info_.triggerThreshold = header.triggerThreshold;
    streamFormat_ = {SampleEncoding::kFloat64, 1.0};
    count_ = header.sampleCount;
    description_ = kWaveformDescription;
  }
  // Set only once the header is accepted. ReadStream never seeks, so the descriptor must now stand
  // at the first sample.
  stream_ = fd;
  return true;
}

const double* SampleFileReader::MapRest(std::size_t& count) {
  const double* memory = file_ != nullptr ? file_->InMemory() : nullptr;
  if (memory == nullptr || position_ == count_) {
    return nullptr;
  }
  count = static_cast<std::size_t>(count_ - position_);
  const double* rest = memory + position_;
  // The caller now has everything, so a later Read reports the end.
  position_ = count_;
  return rest;
}

bool SampleFileReader::Read(double* out, std::size_t max, std::size_t& got, FileError& error) {
  // With 1000 samples counted, 900 read and a max of 256, this asks for 100.
  got = static_cast<std::size_t>(std::min<int64_t>(count_ - position_, static_cast<int64_t>(max)));
  if (got == 0) {
    return true;
  }
  if (stream_ >= 0) {
    return ReadStream(out, max, got, error);
  }
  if (!file_->Read(position_, got, out, error)) {
    got = 0;
    return false;
  }
  position_ += static_cast<int64_t>(got);
  return true;
}

bool SampleFileReader::ReadStream(double* out, std::size_t, std::size_t& got, FileError& error) {
  const SampleEncoding encoding = streamFormat_.encoding;
  const std::size_t bytes = StoredSampleBytes(encoding);
  // The stored bytes go to the end of the room for got doubles: 100 kInt16 samples start at byte
  // 600 of 800.
  auto* room = reinterpret_cast<char*>(out) + StoredBytesOffset(encoding, got);
  const long read = ReadFull(stream_, room, got * bytes, stopRequest_);
  if (read < 0) {
    got = 0;
    return Fail(error, {kFileReadError, errno});
  }
  // The division drops a sample cut in the middle: 199 bytes of kInt16 hold 99 whole ones.
  const std::size_t whole = static_cast<std::size_t>(read) / bytes;
  if (whole < got) {
    if (kind_ == RecordingKind::kWaveform) {
      got = 0;
      return Fail(error, {kFileFormatError, 0, "it holds fewer samples than its header counts"});
    }
    // A stream that ends early is read to its end, as a file cut short is; one streamed
    // before its length was known ends where its writer stopped, as sox reads it.
    std::memmove(reinterpret_cast<char*>(out) + StoredBytesOffset(encoding, whole), room,
                 whole * bytes);
    // Must come before count_ is lowered, since the note quotes the header's count.
    if (!streamLengthUnknown_) {
      note_ = "its header counts " + FormatInt(count_) + " samples, the stream held " +
              FormatInt(position_ + static_cast<int64_t>(whole)) + ": those are read";
    }
    // Makes this the end: the next Read returns 0 samples without touching the stream again.
    count_ = position_ + static_cast<int64_t>(whole);
    got = whole;
  }
  DecodeInPlace(streamFormat_, out, got);
  position_ += static_cast<int64_t>(got);
  return true;
}

}  // namespace ktv
