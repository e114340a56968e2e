#pragma once

// Writing samples to a file of any length in one pass, in large writes: CSV text, WAV (RIFF,
// RF64 past 4 GiB) and the *.zdw waveform file. The file grows beside its target. A durable
// one (a recording) is put in place as soon as it is valid (at once for CSV and WAV; with
// the first sample for a waveform file, which cannot hold 0), and from then on every
// checkpoint leaves it valid and on the disk up to there, so a crash or a pulled plug keeps
// every sample up to the last checkpoint.
//
// The rule of every durable file: a header never counts a sample that a successful sync has
// not made durable. Samples are synced before the header that counts them is written; after
// a failed sync nothing written since the last good one can be trusted (the system may have
// dropped it), so the recording ends with the write error and the file is cut back to what
// the last good sync made durable, its header counting only that.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "files/AtomicFile.h"
#include "files/FileMessages.h"
#include "files/FileOperations.h"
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
  // A recording: the file is put in place as soon as it is valid and each checkpoint makes
  // it durable; it holds an advisory lock (flock LOCK_EX) on the file until Finish closes it.
  // Otherwise (an export) it replaces the target only once finished, and a failure leaves the
  // previous file.
  bool durable = false;
  // The system calls that change the file; null for the system's own.
  FileOperations* operations = nullptr;
  // Once set, a write to a descriptor (a pipe) that a signal interrupts fails instead of
  // waiting on for a reader that does not read, and an export's file set by the end of its
  // final sync does not replace the target: an export ends at a stop.
  const std::atomic<int32_t>* stopRequest = nullptr;
};

// What a format could not hold as it was given: a sample beyond an integer format's full
// scale (written as its end), one that is not a number (written as 0).
struct SampleAlterations {
  int64_t clipped = 0;
  int64_t notNumbers = 0;
};

// Where the samples in the file end.
struct SampleFileMark {
  int64_t count = 0;
  uint64_t bytes = 0;
};

class SampleWriter {
 public:
  SampleWriter(const RecordingInfo& info, const SampleFileOptions& options);
  // Without Finish an export's file goes, and a recording's stays as its last checkpoint
  // left it.
  virtual ~SampleWriter() = default;

  // Checks and creates the file; false with the open error.
  bool Open(const std::string& path);
  // Writes to an open descriptor instead (standard output, a FIFO, a device), which stays
  // the caller's: CSV at once; WAV with a header of unknown length, which is rewritten with
  // the counts at each checkpoint where the descriptor is a file it can seek in; a waveform
  // file, whose header must count its samples, is held until Finish. Only where the
  // descriptor is a regular file does a durable one sync at each checkpoint (the samples
  // before the header that counts them); a pipe, a FIFO or a terminal cannot be synced, and
  // fails only when a write to it does.
  bool OpenDescriptor(int fd);
  // False after a failed write, with the write error.
  bool Append(const double* samples, std::size_t count);

  // A checkpoint in two halves, so that the thread that appends never waits for the disk:
  // Flush writes the buffered samples out and gives where they end; MakeDurable syncs them
  // and then the header that counts them. MakeDurable may run on another thread while
  // Append and Flush go on; false after a failed sync, which ends the recording.
  bool Flush(SampleFileMark& mark);
  bool MakeDurable(const SampleFileMark& mark);
  // Both, on one thread.
  bool Checkpoint();

  // Every sample synced, then the final header, synced, then the file in place and closed.
  // A waveform file with no sample is removed instead (true: nothing failed). After a
  // failure (false): an export's file is removed; a recording keeps the whole samples that
  // reached the file if it can make them durable, or else what the last good sync made
  // durable, with a header that counts exactly that. No other thread may use the writer.
  bool Finish();

  int64_t count() const { return count_; }
  // The samples the output holds whole: every one appended once written; after a failure,
  // and once Finish is done, those the file keeps (none of an export's, which keeps the
  // previous file).
  int64_t kept() const { return kept_; }
  // Bytes of the file so far, buffered ones included; any thread may look.
  uint64_t fileBytes() const { return fileBytes_.load(std::memory_order_relaxed); }
  // A write or a sync failed; any thread may look.
  bool failed() const { return failed_.load(std::memory_order_acquire); }
  FileError error() const;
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
  bool WriteBuffer();
  // Of the buffer's first `bytes`, the samples that are whole.
  int64_t WholeSamplesIn(std::size_t bytes) const;
  bool WriteLines(const char* text, std::size_t size, std::size_t& reached);
  bool WriteHeader(int64_t count);
  bool DescriptorFailed();
  // The header counting `count`, where the descriptor is a file it sits at the start of.
  bool RewriteDescriptorHeader(int64_t count);
  // What was written to a durable recording's descriptor reaches the disk where it is a
  // regular file; a pipe, a terminal or a device is not synced.
  bool SyncDescriptor();
  // A descriptor's samples up to `mark` reach the disk where it is a regular file, then the
  // header that counts them.
  bool DescriptorDurable(const SampleFileMark& mark);
  // The first failure is the one reported.
  bool Fail(const char* message, int systemError);
  bool SyncFailed();
  // Syncs the data up to `mark`, then writes the header that counts them, and syncs it too
  // unless a commit will.
  bool Durable(const SampleFileMark& mark, bool syncHeader);
  // What Finish leaves after a failure.
  void Salvage();

  FileOperations& operations_;
  AtomicFile file_;
  int descriptor_ = -1;
  bool descriptorRegular_ = false;
  int64_t descriptorStart_ = -1;  // where the header is, if the descriptor can seek to it
  bool holdAll_ = false;          // nothing reaches the descriptor before Finish
  bool wholeLines_ = false;       // text that a kill must not cut within a line
  std::vector<char> buffer_;
  std::size_t used_ = 0;
  int64_t count_ = 0;
  int64_t kept_ = 0;
  uint64_t end_ = 0;        // bytes in the file, written by the appending thread
  SampleFileMark reached_;  // the whole samples that reached the file before a failed write
  SampleFileMark synced_;   // the data that the last good sync made durable
  bool finished_ = false;
  std::atomic<uint64_t> fileBytes_{0};
  std::atomic<bool> failed_{false};
  // Guards error_ and syncFailed_: the appending and the syncing thread may both fail.
  mutable std::mutex failure_;
  FileError error_;
  bool syncFailed_ = false;
};

std::unique_ptr<SampleWriter> MakeSampleWriter(SampleFileKind kind, const RecordingInfo& info,
                                               const SampleFileOptions& options);

}  // namespace ktv
