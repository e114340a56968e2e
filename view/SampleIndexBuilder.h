#pragma once

// The index of a recording built on every core: the source is read in large chunks, one
// thread a chunk, each chunk's index built apart and joined to the whole in order. The same
// call extends an index as a followed recording grows.

#include <atomic>
#include <cstdint>
#include <functional>

#include "files/SampleSource.h"
#include "view/SampleIndex.h"

namespace ktv {

struct IndexBuildOptions {
  // Threads reading and summing; 0: one a core.
  unsigned threads = 0;
  // Samples a thread takes at a time, a multiple of SampleIndex::kJoinAlignment.
  uint64_t chunkSamples = uint64_t{1} << 22;
  // Called on the calling thread as chunks are joined: samples indexed so far and in all.
  std::function<void(uint64_t done, uint64_t total)> progress;
  // Set by any thread (the window closing, another file opened): the build stops soon.
  const std::atomic<bool>* cancel = nullptr;
};

enum class IndexBuildResult { kDone, kCancelled, kFailed };

// Samples index.count() ... source.count() - 1 (the count as the call starts) appended to
// the index. Cancelled or failed (error says why), the index holds a prefix of the recording
// still: what it held, and the chunks joined by then.
IndexBuildResult ExtendSampleIndex(const SampleSource& source, SampleIndex& index,
                                   const IndexBuildOptions& options, FileError& error);

}  // namespace ktv
