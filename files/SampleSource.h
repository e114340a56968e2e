#pragma once

// The samples of one recording, wherever they are: a run or a *.zdw in memory, or a file of
// any length read in place. The view, the statistics and the tool read every recording
// through this one interface, so none of them knows where the samples live.

#include <cstddef>
#include <cstdint>

#include "files/FileMessages.h"

namespace ktv {

class SampleSource {
 public:
  SampleSource() = default;
  SampleSource(const SampleSource&) = delete;
  SampleSource& operator=(const SampleSource&) = delete;
  virtual ~SampleSource() = default;

  // The samples that can be read now. A recording followed while it is written counts only
  // what its last checkpoint made valid, so the count may grow between calls; it never
  // shrinks (a file cut short shows up as a failed Read instead).
  virtual int64_t count() const = 0;

  // Samples [first, first + n) in volts into out, with 0 <= first and first + n <= count().
  // Any thread may read at any time. False with the read error (a file truncated while it
  // is open among them); out is then unspecified.
  virtual bool Read(int64_t first, std::size_t n, double* out, FileError& error) const = 0;

  // The samples as doubles in memory, where the source holds them that way (a run, a
  // waveform file read whole); null otherwise. Valid while the source lives.
  virtual const double* InMemory() const { return nullptr; }
};

// Samples the caller keeps in memory, such as the window's store; nothing is copied.
class MemorySamples final : public SampleSource {
 public:
  MemorySamples(const double* samples, int64_t count) : samples_(samples), count_(count) {}

  int64_t count() const override { return count_; }
  bool Read(int64_t first, std::size_t n, double* out, FileError& error) const override;
  const double* InMemory() const override { return samples_; }

 private:
  const double* samples_;
  int64_t count_;
};

}  // namespace ktv
