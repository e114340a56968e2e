// Any bytes as a cached index, the two ways a damaged cache could bring them: as the payload of
// an entry (stored in pieces, given back from its map whole and unchanged, then restored) and
// as the entry file itself (refused, or given back as exactly the payload its header claims).
// A payload that restores is an index whose every query stays within its count.

#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzFile.h"
#include "files/IndexCache.h"
#include "view/SampleIndex.h"

namespace {

void Require(bool condition) {
  if (!condition) {
    std::abort();
  }
}

constexpr uint32_t kVersion = 1;

const ktv::IndexCacheKey& Key() {
  static const ktv::IndexCacheKey key{"/fuzz/recording.wav", 1234, 5678, 9, 10};
  return key;
}

void Query(const ktv::SampleIndex& index, const uint8_t* data, std::size_t size) {
  const uint64_t count = index.count();
  for (std::size_t i = 0; i + 1 < size && i < 16; i += 2) {
    const uint64_t a = count == 0 ? 0 : (data[i] * 65537ull * 131ull) % (count + 1);
    const uint64_t b = count == 0 ? 0 : (data[i + 1] * 257ull * 7919ull) % (count + 1);
    const uint64_t first = a < b ? a : b;
    const uint64_t end = a < b ? b : a;
    ktv::SampleExtremes extremes;
    const auto covered = index.Extremes(first, end, extremes);
    Require(first <= covered.first && covered.first <= covered.end && covered.end <= end);
    ktv::SampleMoments moments;
    const auto summed = index.Moments(first, end, moments);
    Require(first <= summed.first && summed.first <= summed.end && summed.end <= end);
    Require(static_cast<uint64_t>(moments.count) == summed.end - summed.first);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const std::string folder = [] {
    std::string path = (std::filesystem::temp_directory_path() / "ktv-fuzz-cache-XXXXXX").string();
    if (::mkdtemp(path.data()) == nullptr) {
      std::abort();
    }
    return path;
  }();
  const ktv::IndexCache cache(folder);

  // As a payload: whatever was stored comes back, whole, however it was written.
  const std::size_t piece = size == 0 ? 1 : 1 + data[0] % 97;
  Require(cache.Store(Key(), kVersion, [&](const ktv::IndexCache::PieceWriter& write) {
    for (std::size_t at = 0; at < size; at += piece) {
      write(data + at, std::min(piece, size - at));
    }
  }));
  ktv::SampleIndex index;
  bool same = false;
  Require(cache.LoadMapped(Key(), kVersion, [&](const uint8_t* bytes, std::size_t n) {
    same = n == size && (n == 0 || std::memcmp(bytes, data, n) == 0);
    if (index.Restore(bytes, n)) {
      Require(index.Serialise() == std::vector<uint8_t>(data, data + size));
    }
    return true;
  }));
  Require(same);
  Query(index, data, size);

  // As the entry file: refused, or a payload no longer than the file.
  static const ktv::fuzz::FuzzFile raw;
  std::filesystem::copy_file(raw.Hold(data, size), cache.EntryPath(Key()),
                             std::filesystem::copy_options::overwrite_existing);
  cache.LoadMapped(Key(), kVersion, [&](const uint8_t*, std::size_t n) {
    Require(n <= size);
    return true;
  });
  return 0;
}
