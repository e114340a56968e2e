#pragma once

// Samples read where a file stores them, in one or more runs (a WAV's data chunk; the pieces of
// a sigrok session), by pread: any thread at any time, one system call per run touched and no
// buffer of its own. Nothing is mapped, so a file cut short while it is open fails a read
// instead of raising SIGBUS.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "files/FileMessages.h"
#include "files/SampleEncoding.h"

namespace ktv {

// Samples from `first` on, stored one after another from byte `offset` of `fd`, up to the
// next run's first sample.
struct StoredRun {
  int64_t first = 0;
  int fd = -1;
  uint64_t offset = 0;
};

class StoredSamples {
 public:
  StoredSamples() = default;
  // Runs in order of `first`, the first one's 0.
  StoredSamples(const SampleFormat& format, std::vector<StoredRun> runs)
      : format_(format), runs_(std::move(runs)) {}

  // Samples [first, first + n) in volts, all of them stored (the caller knows the count).
  // False with the read error; a file that ended early is one that shrank while open.
  bool Read(int64_t first, std::size_t n, double* out, FileError& error) const;

  const SampleFormat& format() const { return format_; }
  const std::vector<StoredRun>& runs() const { return runs_; }

 private:
  SampleFormat format_;
  std::vector<StoredRun> runs_;
};

}  // namespace ktv
