#pragma once

// Many short ranges of one recording read in few calls. A read of a file costs a system call
// (about a microsecond from the page cache) and little per sample beside it, so ranges close
// together are read as one call, the gap with them; samples in memory are handed over in
// place.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "files/SampleSource.h"
#include "view/ReadWorkers.h"

namespace ktv {

struct WantedRange {
  uint64_t first = 0;
  uint64_t end = 0;
  int32_t owner = 0;  // the caller's own mark, such as a column
};

// Ranges at most this many samples apart are read in one call: reading the gap costs less
// than another call (about a nanosecond a sample beside a microsecond).
inline constexpr uint64_t kReadGapSamples = 1024;
// The samples read at a time, gaps included: the buffer's size (2 MiB). A longer range is the
// caller's to split.
inline constexpr uint64_t kReadBatchSamples = uint64_t{1} << 18;

// With workers, a batch's calls are shared out where they are many: a call costs as much as
// reading kCallCostSamples samples, and the batch gets a part for each kPartWorkSamples of
// its calls' cost, up to two for each thread, each part about as costly, samples included. A
// call may then be split where a part ends; every sample is still read once, into its own
// place. A few long calls stay on the calling thread: copying goes no faster on more.
inline constexpr uint64_t kCallCostSamples = 2048;
inline constexpr uint64_t kPartWorkSamples = uint64_t{1} << 16;
// The threads a redraw's reads run on, the caller's included.
inline constexpr unsigned kReadThreads = 4;

// Each range (in position order, none empty, none overlapping, none longer than
// kReadBatchSamples) handed to use(range, samples) in order. False with a failed read's
// error; what was handed over before it is then the caller's to drop. Without workers the
// source is read on the calling thread alone; with them, a large batch also on theirs. use
// runs on the calling thread only.
bool ReadWantedRanges(const SampleSource& source, const std::vector<WantedRange>& ranges,
                      const std::function<void(const WantedRange&, const double*)>& use,
                      FileError& error, ReadWorkers* workers = nullptr);

}  // namespace ktv
