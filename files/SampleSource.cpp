/*
 * Copies a checked range out of the caller's array.
 */
#include "files/SampleSource.h"

#include <algorithm>

namespace ktv {

bool MemorySamples::Read(int64_t first, std::size_t n, double* out, FileError& error) const {
  // Subtracting first avoids an overflow in first + n; zero samples at the very end are allowed.
  if (first < 0 || static_cast<uint64_t>(first) > static_cast<uint64_t>(count_) ||
      n > static_cast<uint64_t>(count_ - first)) {
    error = {kFileReadError, 0, "the samples asked for lie beyond the recording"};
    return false;
  }
  std::copy_n(samples_ + first, n, out);
  return true;
}

}  // namespace ktv
