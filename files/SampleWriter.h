#pragma once

// Writing samples to a file of any length in one pass, in large writes: CSV text, WAV (RIFF,
// RF64 past 4 GiB) and the *.zdw waveform file. The file grows beside its target. A durable
// one (a recording) is put in place as soon as it is valid (at once for CSV and WAV; with
// the first sample for a waveform file, which cannot hold 0), and from then on every
// Checkpoint leaves it valid and on the disk up to there, so a crash or a pulled plug keeps
// every sample up to the last checkpoint.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/AtomicFile.h"
#include "files/FileMessages.h"
#include "files/RecordingInfo.h"
#include "files/WavHeader.h"

namespace ktv {

enum class SampleFileKind { kWaveform, kCsv, kWav, kSigrok };

// By the name's extension, in any case: .csv, .wav, .sr, .zdw; none for any other.
std::optional<SampleFileKind> SampleFileKindOf(const std::string& path);
// By the format's name, in any case: csv, wav, sr, zdw; none for any other.
std::optional<SampleFileKind> SampleFileKindNamed(const std::string& name);
// "csv", "wav", "sr", "zdw".
const char* SampleFileKindName(SampleFileKind kind);
// Every format's name, as messages list them: "csv, wav, sr, zdw".
inline constexpr const char* kSampleFileKindNames = "csv, wav, sr, zdw";

struct SampleFileOptions {
  bool csvTime = false;       // a first column: the sample's time in seconds, or its index
  bool csvHeader = false;     // one line naming the columns
  bool csvCrLf = true;        // the window's CR LF after each line, else LF alone
  uint16_t wavBits = 32;      // 32 or 64 float volts; 16 or 24 integer PCM
  double wavFullScale = 0.0;  // volts of the PCM code 2^(bits - 1); > 0 for PCM
  uint64_t rf64Threshold = kRiffSizeLimit;
  SyncMode sync = SyncMode::kSynced;
  // A recording: the file is put in place as soon as it is valid and each Checkpoint makes
  // it durable; it holds an advisory lock (flock LOCK_EX) on the file until Finish closes it.
  // Otherwise (an export) it replaces the target only once finished, and a failure leaves the
  // previous file.
  bool durable = false;
};

// What a format could not hold as it was given: a sample beyond an integer format's full
// scale (written as its end), one that is not a number (written as 0).
struct SampleAlterations {
  int64_t clipped = 0;
  int64_t notNumbers = 0;
};

class SampleWriter {
 public:
  SampleWriter(const RecordingInfo& info, const SampleFileOptions& options)
      : info_(info), options_(options) {}
  virtual ~SampleWriter() = default;

  // Checks and creates the file; false with the open error.
  bool Open(const std::string& path);
  // Writes to an open descriptor instead (standard output, a FIFO, a device), which stays
  // the caller's: CSV at once; WAV with a header of unknown length, which is rewritten with
  // the counts at each checkpoint where the descriptor is a file it can seek in; a waveform
  // file, whose header must count its samples, is held until Finish. Only where the
  // descriptor is a regular file does a durable one sync at each checkpoint.
  bool OpenDescriptor(int fd);
  // False after a failed write, with the write error; the file is then as Salvage leaves it.
  bool Append(const double* samples, std::size_t count);
  // Everything appended so far reaches the disk, with a header that counts it.
  bool Checkpoint();
  // The final header, durable, the file in place and closed. A waveform file with no sample
  // is removed instead (true: nothing failed).
  bool Finish();

  int64_t count() const { return count_; }
  // The samples the output holds whole: every one appended once written; after a failed
  // write those that reached it (none of an export's, which keeps the previous file).
  int64_t kept() const { return kept_; }
  // Bytes of the file so far, buffered ones included; any thread may look.
  uint64_t fileBytes() const { return fileBytes_.load(std::memory_order_relaxed); }
  const FileError& error() const { return error_; }
  virtual SampleAlterations alterations() const { return {}; }

 protected:
  // The bytes before the first sample (all of them for a header rewritten in place); for a
  // count of -1, a header that says the length is not known yet.
  virtual std::string Header(int64_t count) const = 0;
  // Whether the header is rewritten with the counts at each checkpoint.
  virtual bool HeaderHasCount() const = 0;
  // Whether Header(-1) makes a file others read to its end (a stream).
  virtual bool HeaderForUnknownCount() const { return !HeaderHasCount(); }
  // Whether a file with this many samples is valid.
  virtual bool ValidWith(int64_t count) const { return count >= 0; }
  // The most bytes one sample takes; the fixed size of every sample, or 0 for text lines.
  virtual std::size_t MaxSampleBytes() const = 0;
  virtual std::size_t FixedSampleBytes() const = 0;
  // Formats samples [first, first + count) at `out`, which has room for count samples;
  // gives the bytes written.
  virtual std::size_t Format(const double* samples, std::size_t count, int64_t first,
                             char* out) const = 0;

  RecordingInfo info_;
  SampleFileOptions options_;
  std::size_t headerSize_ = 0;

 private:
  bool Flush();
  bool WriteHeader(int64_t count);
  bool DescriptorFailed();
  // Of the buffer's first `bytes`, the samples that are whole.
  int64_t WholeSamplesIn(std::size_t bytes) const;
  // The header with the counts, where the descriptor is a file it sits at the start of.
  bool RewriteDescriptorHeader();
  bool Fail(const char* message);
  // After a failed write of a durable file: cut it to the whole samples that reached it
  // (`keep` bytes), count them in the header and make that durable.
  bool FailAndSalvage(uint64_t keep);

  AtomicFile file_;
  int descriptor_ = -1;
  uint64_t descriptorBytes_ = 0;  // written to the descriptor
  bool descriptorRegular_ = false;
  int64_t descriptorStart_ = -1;  // where the header is, if the descriptor can seek to it
  bool holdAll_ = false;          // nothing reaches the descriptor before Finish
  std::vector<char> buffer_;
  std::size_t used_ = 0;
  int64_t count_ = 0;
  int64_t kept_ = 0;
  std::atomic<uint64_t> fileBytes_{0};
  FileError error_;
  bool failed_ = false;
};

std::unique_ptr<SampleWriter> MakeSampleWriter(SampleFileKind kind, const RecordingInfo& info,
                                               const SampleFileOptions& options);

}  // namespace ktv
