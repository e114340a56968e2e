#pragma once

// The summary index of a recording kept between runs in the user's cache folder, so a long
// file opens again without a pass over its samples. An entry is keyed by what tells a file
// apart from any other and from its own earlier state (canonical path, size, modification
// time, inode, device) and carries a format version and a checksum; one that does not match
// in every point is never trusted (it is rebuilt). The payload is opaque bytes: the index
// serialises itself. Any failure only costs speed: nothing here is reported to the user.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ktv {

struct IndexCacheKey {
  std::string canonicalPath;
  uint64_t size = 0;
  int64_t modifiedNs = 0;
  uint64_t inode = 0;
  uint64_t device = 0;

  bool operator==(const IndexCacheKey&) const = default;
};

// The key of the open file `fd`, whose canonical path is given; false with errno.
bool IndexCacheKeyOf(int fd, const std::string& canonicalPath, IndexCacheKey& key);

class IndexCache {
 public:
  // The folder of the entries, CacheFolder() for the user's; made when first stored to.
  explicit IndexCache(std::string folder) : folder_(std::move(folder)) {}

  // The payload stored for exactly this key and payload version. False when there is none,
  // or it is stale (the file changed), foreign (another format or version), damaged (its
  // checksum fails) or cut short.
  bool Load(const IndexCacheKey& key, uint32_t payloadVersion, std::string& payload) const;
  // The same payload handed to use(bytes, n) from a read-only map of the entry rather than a
  // copy, so that a large index is never held twice in memory; valid during the call. False
  // as Load is, or when use is.
  bool LoadMapped(const IndexCacheKey& key, uint32_t payloadVersion,
                  const std::function<bool(const uint8_t* bytes, std::size_t n)>& use) const;
  // The same, with the bytes kept beyond the call for as long as use holds on to `keep`: a
  // large index is then read where it lies in the map, neither copied nor held as memory of
  // its own. keep is null where the bytes may not outlive the call (on a filesystem not known
  // to be local, another host could take the entry's pages away): use copies what it keeps.
  using Keeper = std::shared_ptr<const void>;
  bool LoadInPlace(const IndexCacheKey& key, uint32_t payloadVersion,
                   const std::function<bool(const uint8_t* bytes, std::size_t n,
                                            const Keeper& keep)>& use) const;
  // Replaces the key's entry atomically (a new file renamed over it); false when the folder
  // cannot be written.
  bool Store(const IndexCacheKey& key, uint32_t payloadVersion, const std::string& payload) const;
  // The same for a payload that produce writes in pieces through the function it is given.
  using PieceWriter = std::function<void(const uint8_t* bytes, std::size_t n)>;
  bool Store(const IndexCacheKey& key, uint32_t payloadVersion,
             const std::function<void(const PieceWriter& write)>& produce) const;

  // Named by a hash of the key's path, never by the path's text: a file's entry is replaced
  // when the file changes rather than left beside the new one.
  std::string EntryPath(const IndexCacheKey& key) const;

 private:
  bool MapEntry(const IndexCacheKey& key, uint32_t payloadVersion, bool keep,
                const std::function<bool(const uint8_t* bytes, std::size_t n, const Keeper& keep)>&
                    use) const;

  std::string folder_;
};

}  // namespace ktv
