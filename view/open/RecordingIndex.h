#pragma once

// The summary index of a recording opened from a file: taken from the index cache when an
// entry for exactly this file is there, else built on every core and kept for the next open.
// The window and `ktv58 render` both index a file this way, so they draw it from the same
// index.

#include <cstdint>

#include "files/IndexCache.h"
#include "files/RecordingFile.h"
#include "view/SampleIndex.h"
#include "view/SampleIndexBuilder.h"

namespace ktv {

// The version of the index's payload in the cache: raised when SampleIndex's changes.
inline constexpr uint32_t kIndexCacheVersion = 1;

// Up to this many samples a recording is drawn and summed from its samples alone: reading
// them all costs less than a cache entry would.
inline constexpr int64_t kUnindexedSamples = 1'000'000;
inline bool WantsIndex(int64_t count) {
  return count > kUnindexedSamples;
}

// The cached index of every sample the file counts now; false (index untouched) when there
// is no entry for exactly this file, or it is stale, damaged or of another count.
bool LoadCachedIndex(const RecordingFile& file, const IndexCache& cache, SampleIndex& index);

// The index kept for the next open of the same file; false when it cannot be (the folder
// is not writable), which only costs the next open its build. A file still being written
// changes with every checkpoint, so its index is never kept.
bool StoreCachedIndex(const RecordingFile& file, const IndexCache& cache, const SampleIndex& index);

// index holding every sample the file counts as the call starts: the cache's entry where
// there is one (cache may be null), else built by ExtendSampleIndex with options (its
// progress and cancel flag) and stored. Cancelled or failed, the index holds a prefix.
IndexBuildResult IndexRecordingFile(const RecordingFile& file, const IndexCache* cache,
                                    SampleIndex& index, const IndexBuildOptions& options,
                                    FileError& error);

}  // namespace ktv
