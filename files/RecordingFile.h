#pragma once

// Opening any recording the tool writes, for reading at random: a *.zdw waveform file, a WAV
// (mono float 32/64, or integer PCM 16/24 with its full scale stored; RIFF or RF64; ours or
// another program's) or a sigrok session (*.sr). The kind is told by the content, never by
// the name. A file that is still being recorded (its writer holds an advisory lock on it) is
// followed: each Refresh counts what the writer's last checkpoint made valid.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "files/FileChange.h"
#include "files/FileMessages.h"
#include "files/IndexCache.h"
#include "files/RecordingInfo.h"
#include "files/SampleSource.h"
#include "files/StoredSamples.h"

namespace ktv {

enum class RecordingKind { kWaveform, kWav, kSigrok };

class RecordingFile final : public SampleSource {
 public:
  ~RecordingFile() override;

  int64_t count() const override { return count_.load(std::memory_order_acquire); }
  bool Read(int64_t first, std::size_t n, double* out, FileError& error) const override;
  // A waveform file that is not being written: its at most 1,000,000 samples, read at open.
  const double* InMemory() const override { return memory_.empty() ? nullptr : memory_.data(); }

  RecordingKind kind() const { return kind_; }
  const RecordingInfo& info() const { return info_; }
  // What the file is, in English: "a WAV of 32-bit float samples at 50000 Hz".
  const std::string& description() const { return description_; }
  // Set when the file holds fewer samples than its header claims and the whole samples that
  // are there were opened instead: for the caller to show (stderr, a message's second line).
  const std::string& note() const { return note_; }

  // Whether the recording is still being written; count() then grows with Refresh.
  bool following() const { return following_.load(std::memory_order_acquire); }
  // For a followed file: the count the header's latest checkpoint gives (never a sample not
  // yet made valid, never one the file's size does not hold), and once the writer has let go
  // of its lock, the final header's. False with the read or format error when the file no
  // longer reads as it did (cut short, rewritten). Called from one thread; Read and count()
  // may run meanwhile on any.
  bool Refresh(FileError& error);

  // For a file not being followed: whether it is still as it was opened (or as its recorder
  // left it). Once it is not (FileUnchanged), false with what changed, now and ever after,
  // and every Read fails with that error: what the samples were is no longer there to read.
  // Called from one thread; Read may run meanwhile on any.
  bool Unchanged(FileError& error);
  bool changed() const { return changed_.load(std::memory_order_acquire); }

  // Where every sample lies when the file itself stores them in one run (a WAV, a waveform
  // file, a session of one stored piece), for a caller that maps them: the file's descriptor
  // (open while this lives), the byte its first sample starts at and how samples are stored.
  // False otherwise (several pieces, or a session unpacked elsewhere).
  bool StoredInPlace(int& fd, uint64_t& offset, SampleFormat& format) const;

  // The file as it is now, for finding its summary in the index cache; false once it differs
  // from the file opened (an index of it would describe neither).
  bool CacheKey(IndexCacheKey& key, FileError& error) const;

 private:
  friend std::unique_ptr<RecordingFile> OpenRecordingFile(const std::string&, FileError&);
  RecordingFile() = default;

  bool RefreshedCount(int64_t& count, FileError& error) const;

  int fd_ = -1;
  int unpackedFd_ = -1;
  std::string path_;  // as it was opened, for what the name names now
  std::string canonicalPath_;
  FileState state_;  // at the open, or when its recorder let go
  RecordingKind kind_ = RecordingKind::kWaveform;
  RecordingInfo info_;
  std::string description_;
  std::string note_;
  StoredSamples stored_;
  std::vector<double> memory_;
  uint64_t dataOffset_ = 0;  // a followed file's: where its samples start
  std::atomic<bool> following_{false};
  std::atomic<int64_t> count_{0};
  // Set once, by Unchanged; change_ is written before and never after.
  std::atomic<bool> changed_{false};
  FileError change_;
};

// Null with the open, read or format error; a refusal's detail says what the file is and
// what can be opened ("a two-channel WAV: the window opens one-channel recordings"). A
// waveform file gets exactly the checks and texts of ReadWaveformFile.
std::unique_ptr<RecordingFile> OpenRecordingFile(const std::string& path, FileError& error);

}  // namespace ktv
