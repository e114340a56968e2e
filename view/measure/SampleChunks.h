#pragma once

// A stretch of a recording handed over in order, a chunk at a time: straight from memory
// where the source holds its samples there, else read into one buffer of bounded size.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "files/SampleSource.h"

namespace ktv {

inline constexpr std::size_t kSampleChunk = 1 << 16;

// Why a measurement stopped before its end: the caller asked it to (cancel).
inline constexpr const char* kMeasureCancelled = "the measurement was cancelled";

// visit(const double* samples, std::size_t n) for samples [first, first + count) of source,
// in order; false with the read error (then visit has seen only what came before), or
// with kMeasureCancelled once cancel is set (looked at every chunk).
template <typename Visit>
bool ForEachChunk(const SampleSource& source, int64_t first, int64_t count, Visit&& visit,
                  FileError& error, const std::atomic<bool>* cancel = nullptr) {
  if (first < 0 || count < 0 || count > source.count() - first) {
    error = {kFileReadError, 0, "the samples asked for lie beyond the recording"};
    return false;
  }
  const auto cancelled = [&] {
    if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) {
      error = {kFileReadError, 0, kMeasureCancelled};
      return true;
    }
    return false;
  };
  if (const double* memory = source.InMemory()) {
    // One call would do, but chunks keep a visitor's per-chunk work the same either way.
    for (int64_t done = 0; done < count;) {
      if (cancelled()) {
        return false;
      }
      const auto n = static_cast<std::size_t>(
          std::min<int64_t>(count - done, static_cast<int64_t>(kSampleChunk)));
      visit(memory + first + done, n);
      done += static_cast<int64_t>(n);
    }
    return true;
  }
  std::vector<double> buffer(
      static_cast<std::size_t>(std::min<int64_t>(count, static_cast<int64_t>(kSampleChunk))));
  for (int64_t done = 0; done < count;) {
    const auto n = static_cast<std::size_t>(
        std::min<int64_t>(count - done, static_cast<int64_t>(buffer.size())));
    if (cancelled() || !source.Read(first + done, n, buffer.data(), error)) {
      return false;
    }
    visit(static_cast<const double*>(buffer.data()), n);
    done += static_cast<int64_t>(n);
  }
  return true;
}

}  // namespace ktv
