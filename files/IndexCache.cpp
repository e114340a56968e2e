#include "files/IndexCache.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "files/AtomicFile.h"
#include "files/CacheFolder.h"
#include "files/Checksum.h"
#include "files/HeaderBytes.h"
#include "files/IndexCacheTrim.h"
#include "files/LittleEndian.h"

namespace ktv {

namespace {

constexpr char kMagic[8] = {'K', 'T', 'V', '5', '8', 'I', 'X', '\n'};
constexpr uint32_t kEntryVersion = 1;
constexpr std::size_t kHeaderSize = 80;
constexpr std::size_t kHeaderChecked = 72;  // the bytes before the header's own checksum
constexpr uint32_t kMostPathBytes = 1 << 16;

uint64_t HeaderChecksum(const unsigned char* header, const std::string& path) {
  return Checksum64(path.data(), path.size(), Checksum64(header, kHeaderChecked));
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

bool IndexCacheKeyOf(int fd, const std::string& canonicalPath, IndexCacheKey& key) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    return false;
  }
  key.canonicalPath = canonicalPath;
  key.size = static_cast<uint64_t>(status.st_size);
  key.modifiedNs = static_cast<int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 +
                   static_cast<int64_t>(status.st_mtim.tv_nsec);
  key.inode = static_cast<uint64_t>(status.st_ino);
  key.device = static_cast<uint64_t>(status.st_dev);
  return true;
}

std::string IndexCache::EntryPath(const IndexCacheKey& key) const {
  char name[32];
  std::snprintf(name, sizeof name, "/%016llx.index",
                static_cast<unsigned long long>(
                    Checksum64(key.canonicalPath.data(), key.canonicalPath.size())));
  return folder_ + name;
}

bool IndexCache::Load(const IndexCacheKey& key, uint32_t payloadVersion,
                      std::string& payload) const {
  return LoadMapped(key, payloadVersion, [&](const uint8_t* bytes, std::size_t n) {
    payload.assign(reinterpret_cast<const char*>(bytes), n);
    return true;
  });
}

bool IndexCache::LoadMapped(
    const IndexCacheKey& key, uint32_t payloadVersion,
    const std::function<bool(const uint8_t* bytes, std::size_t n)>& use) const {
  if (folder_.empty()) {
    return false;
  }
  const Descriptor entry(::open(EntryPath(key).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  struct stat status {};
  unsigned char header[kHeaderSize];
  if (entry.get() < 0 || ::fstat(entry.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
      ReadFullAt(entry.get(), header, kHeaderSize, 0) != static_cast<long>(kHeaderSize)) {
    return false;
  }
  const auto length = static_cast<uint64_t>(status.st_size);
  const uint32_t pathBytes = LittleU32(header + 48);
  if (std::memcmp(header, kMagic, sizeof kMagic) != 0 || LittleU32(header + 8) != kEntryVersion ||
      LittleU32(header + 12) != payloadVersion || pathBytes > kMostPathBytes ||
      length < kHeaderSize + pathBytes) {
    return false;
  }
  std::string path(pathBytes, '\0');
  if (ReadFullAt(entry.get(), path.data(), pathBytes, kHeaderSize) !=
          static_cast<long>(pathBytes) ||
      LittleU64(header + 72) != HeaderChecksum(header, path)) {
    return false;
  }
  IndexCacheKey stored;
  stored.canonicalPath = path;
  stored.size = LittleU64(header + 16);
  stored.modifiedNs = static_cast<int64_t>(LittleU64(header + 24));
  stored.inode = LittleU64(header + 32);
  stored.device = LittleU64(header + 40);
  const uint64_t payloadBytes = LittleU64(header + 56);
  if (!(stored == key) || payloadBytes != length - kHeaderSize - pathBytes) {
    return false;
  }
  // Entries are only ever replaced by a rename, never cut in place, so the map cannot lose
  // its pages under the reader.
  const auto mapped = static_cast<std::size_t>(length);
  void* map = ::mmap(nullptr, mapped, PROT_READ, MAP_PRIVATE, entry.get(), 0);
  if (map == MAP_FAILED) {
    return false;
  }
  const auto* bytes = static_cast<const uint8_t*>(map) + kHeaderSize + pathBytes;
  const auto n = static_cast<std::size_t>(payloadBytes);
  const bool used = Checksum64(bytes, n) == LittleU64(header + 64) && use(bytes, n);
  ::munmap(map, mapped);
  if (used) {
    // Its modification time is when it was last used: the cache's trim keeps the recent.
    ::futimens(entry.get(), nullptr);
  }
  return used;
}

bool IndexCache::Store(const IndexCacheKey& key, uint32_t payloadVersion,
                       const std::string& payload) const {
  return Store(key, payloadVersion, [&](const PieceWriter& write) {
    write(reinterpret_cast<const uint8_t*>(payload.data()), payload.size());
  });
}

bool IndexCache::Store(const IndexCacheKey& key, uint32_t payloadVersion,
                       const std::function<void(const PieceWriter& write)>& produce) const {
  if (folder_.empty() || key.canonicalPath.size() > kMostPathBytes || !MakeFolders(folder_)) {
    return false;
  }
  std::string temporary = folder_ + "/.ktv58-XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  // The payload first, behind room for the header, which needs its length and checksum.
  const uint64_t start = kHeaderSize + key.canonicalPath.size();
  uint64_t payloadBytes = 0;
  bool written = ::lseek(fd, static_cast<off_t>(start), SEEK_SET) == static_cast<off_t>(start);
  produce([&](const uint8_t* bytes, std::size_t n) {
    written = written && WriteAll(fd, bytes, n);
    payloadBytes += n;
  });
  static constexpr uint8_t kNothing[1] = {};
  uint64_t checksum = Checksum64(kNothing, 0);
  if (written && payloadBytes != 0) {
    // Summed from a map of what was written: a large payload is never held twice.
    const auto mapped = static_cast<std::size_t>(start + payloadBytes);
    void* map = ::mmap(nullptr, mapped, PROT_READ, MAP_SHARED, fd, 0);
    written = map != MAP_FAILED;
    if (written) {
      checksum = Checksum64(static_cast<const uint8_t*>(map) + start,
                            static_cast<std::size_t>(payloadBytes));
      ::munmap(map, mapped);
    }
  }
  unsigned char header[kHeaderSize] = {};
  std::memcpy(header, kMagic, sizeof kMagic);
  PutLittleU32(header + 8, kEntryVersion);
  PutLittleU32(header + 12, payloadVersion);
  PutLittleU64(header + 16, key.size);
  PutLittleU64(header + 24, static_cast<uint64_t>(key.modifiedNs));
  PutLittleU64(header + 32, key.inode);
  PutLittleU64(header + 40, key.device);
  PutLittleU32(header + 48, static_cast<uint32_t>(key.canonicalPath.size()));
  PutLittleU64(header + 56, payloadBytes);
  PutLittleU64(header + 64, checksum);
  PutLittleU64(header + 72, HeaderChecksum(header, key.canonicalPath));
  // No sync: an entry torn by a crash fails its checksum and is built again.
  written = written && ::lseek(fd, 0, SEEK_SET) == 0 && WriteAll(fd, header, sizeof header) &&
            WriteAll(fd, key.canonicalPath.data(), key.canonicalPath.size());
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || ::rename(temporary.c_str(), EntryPath(key).c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  TrimIndexCache(folder_, kIndexCacheBudget, EntryPath(key));
  return true;
}

}  // namespace ktv
