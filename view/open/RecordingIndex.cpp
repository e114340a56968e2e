#include "view/open/RecordingIndex.h"

#include <string>

namespace ktv {

bool LoadCachedIndex(const RecordingFile& file, const IndexCache& cache, SampleIndex& index) {
  IndexCacheKey key;
  FileError ignored;
  std::string payload;
  if (file.following() || !file.CacheKey(key, ignored) ||
      !cache.Load(key, kIndexCacheVersion, payload)) {
    return false;
  }
  SampleIndex restored;
  // An entry of another count belongs to another reading of the file (a reader that now
  // counts a cut file differently): built again rather than trusted.
  if (!restored.Restore(reinterpret_cast<const uint8_t*>(payload.data()), payload.size()) ||
      restored.count() != static_cast<uint64_t>(file.count())) {
    return false;
  }
  index = std::move(restored);
  return true;
}

bool StoreCachedIndex(const RecordingFile& file, const IndexCache& cache,
                      const SampleIndex& index) {
  IndexCacheKey key;
  FileError ignored;
  if (file.following() || index.count() != static_cast<uint64_t>(file.count()) ||
      !file.CacheKey(key, ignored)) {
    return false;
  }
  std::string payload;
  index.Serialise([&](const uint8_t* bytes, std::size_t n) {
    payload.append(reinterpret_cast<const char*>(bytes), n);
  });
  return cache.Store(key, kIndexCacheVersion, payload);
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
