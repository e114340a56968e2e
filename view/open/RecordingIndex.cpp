#include "view/open/RecordingIndex.h"

#include <utility>

namespace ktv {

bool LoadCachedIndex(const RecordingFile& file, const IndexCache& cache, SampleIndex& index) {
  IndexCacheKey key;
  FileError ignored;
  if (file.following() || !file.CacheKey(key, ignored)) {
    return false;
  }
  // Restored straight from the entry's map, its finest level read there: a day's index is
  // never held twice, nor copied at all where the map may be kept.
  SampleIndex restored;
  return cache.LoadInPlace(
      key, kIndexCacheVersion,
      [&](const uint8_t* bytes, std::size_t n, const IndexCache::Keeper& keep) {
        // An entry of another count belongs to another reading of the file (a reader that now
        // counts a cut file differently): built again rather than trusted.
        if (!restored.Restore(bytes, n, keep) ||
            restored.count() != static_cast<uint64_t>(file.count())) {
          return false;
        }
        index = std::move(restored);
        return true;
      });
}

bool StoreCachedIndex(const RecordingFile& file, const IndexCache& cache,
                      const SampleIndex& index) {
  IndexCacheKey key;
  FileError ignored;
  if (file.following() || index.count() != static_cast<uint64_t>(file.count()) ||
      !file.CacheKey(key, ignored)) {
    return false;
  }
  return cache.Store(key, kIndexCacheVersion,
                     [&](const IndexCache::PieceWriter& write) { index.Serialise(write); });
}

IndexBuildResult IndexRecordingFile(const RecordingFile& file, const IndexCache* cache,
                                    SampleIndex& index, const IndexBuildOptions& options,
                                    FileError& error) {
  if (cache != nullptr && index.count() == 0 && LoadCachedIndex(file, *cache, index)) {
    return IndexBuildResult::kDone;
  }
  const IndexBuildResult result = ExtendSampleIndex(file, index, options, error);
  if (result == IndexBuildResult::kDone && cache != nullptr) {
    StoreCachedIndex(file, *cache, index);
  }
  return result;
}

}  // namespace ktv
