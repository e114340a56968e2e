/*
 * Maps a range of samples onto the runs that hold it and reads and decodes it run by run, straight
 * into the caller's array. The object is not changed by a read, and each run's file position is
 * left alone.
 */
#include "files/StoredSamples.h"

#include <algorithm>
#include <cerrno>

#include "files/AtomicFile.h"
#include "files/FileChange.h"

namespace ktv {

bool StoredSamples::Read(int64_t first, std::size_t n, double* out, FileError& error) const {
  if (runs_.empty()) {
    if (n == 0) {
      return true;
    }
    error = {kFileReadError, 0, "the samples asked for lie beyond the recording"};
    return false;
  }
  const std::size_t bytes = StoredSampleBytes(format_.encoding);
  // Finds the first run starting after `first` and steps back one; the run at 0 makes that step
  // valid. With runs at 0, 1000 and 1500, reading 700 from 900 takes 100, 500 and 100 samples.
  auto run = std::upper_bound(runs_.begin(), runs_.end(), first,
                              [](int64_t sample, const StoredRun& r) { return sample < r.first; });
  --run;
  while (n > 0) {
    const auto next = run + 1;
    const uint64_t left = next == runs_.end() ? n : static_cast<uint64_t>(next->first - first);
    const auto take = static_cast<std::size_t>(std::min<uint64_t>(n, left));
    auto* room = reinterpret_cast<char*>(out) + StoredBytesOffset(format_.encoding, take);
    const uint64_t at = run->offset + static_cast<uint64_t>(first - run->first) * bytes;
    const long got = ReadFullAt(run->fd, room, take * bytes, at);
    if (got < 0) {
      error = {kFileReadError, errno};
      return false;
    }
    if (static_cast<std::size_t>(got) != take * bytes) {
      error = {kFileReadError, 0, kBecameShorter};
      return false;
    }
    DecodeInPlace(format_, out, take);
    out += take;
    first += static_cast<int64_t>(take);
    n -= take;
    run = next;
  }
  return true;
}

}  // namespace ktv
