#include "files/IndexCache.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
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
constexpr uint32_t kEntryVersion = 2;
constexpr std::size_t kHeaderSize = 80;
constexpr std::size_t kHeaderChecked = 72;  // the bytes before the header's own checksum
constexpr uint32_t kMostPathBytes = 1 << 16;
// The payload starts on a multiple of this behind the path (zeros between), so that the
// doubles of an index can be read in place from the entry's map.
constexpr uint64_t kPayloadAlignment = 8;

uint64_t PayloadStart(uint64_t pathBytes) {
  return (kHeaderSize + pathBytes + kPayloadAlignment - 1) / kPayloadAlignment * kPayloadAlignment;
}

// Filesystems whose files only this host changes: a map of an entry there keeps its pages
// until it is unmapped, whatever is renamed over or unlinked from the entry's name.
bool IsLocalFilesystem(int fd) {
  struct statfs status {};
  if (::fstatfs(fd, &status) != 0) {
    return false;
  }
  switch (static_cast<uint64_t>(status.f_type)) {
    case 0xEF53:      // ext2, ext3, ext4
    case 0x58465342:  // xfs
    case 0x9123683E:  // btrfs
    case 0x01021994:  // tmpfs
    case 0xF2F52010:  // f2fs
    case 0x2FC12FC1:  // zfs
    case 0xCA451A4E:  // bcachefs
    case 0x794C7630:  // overlayfs
      return true;
    default:
      return false;
  }
}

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
  return MapEntry(
      key, payloadVersion, false,
      [&](const uint8_t* bytes, std::size_t n, const Keeper&) { return use(bytes, n); });
}

bool IndexCache::LoadInPlace(
    const IndexCacheKey& key, uint32_t payloadVersion,
    const std::function<bool(const uint8_t* bytes, std::size_t n, const Keeper& keep)>& use) const {
  return MapEntry(key, payloadVersion, true, use);
}

bool IndexCache::MapEntry(
    const IndexCacheKey& key, uint32_t payloadVersion, bool keep,
    const std::function<bool(const uint8_t* bytes, std::size_t n, const Keeper& keep)>& use) const {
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
      length < PayloadStart(pathBytes)) {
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
  const uint64_t start = PayloadStart(pathBytes);
  const uint64_t payloadBytes = LittleU64(header + 56);
  if (!(stored == key) || payloadBytes != length - start) {
    return false;
  }
  // Entries are only ever replaced by a rename or removed, never cut or rewritten in place
  // (Store writes a new file under a new name), so the map keeps its pages, and its bytes,
  // for as long as it lives, whatever happens to the entry's name meanwhile. Its every page
  // is wanted at once: the checksum reads them all.
  const auto mapped = static_cast<std::size_t>(length);
  void* map = ::mmap(nullptr, mapped, PROT_READ, MAP_PRIVATE | MAP_POPULATE, entry.get(), 0);
  if (map == MAP_FAILED) {
    return false;
  }
  Keeper mapping(map, [mapped](const void* at) { ::munmap(const_cast<void*>(at), mapped); });
  const auto* bytes = static_cast<const uint8_t*>(map) + start;
  const auto n = static_cast<std::size_t>(payloadBytes);
  const auto* gap = static_cast<const uint8_t*>(map) + kHeaderSize + pathBytes;
  const bool used = std::all_of(gap, bytes, [](uint8_t b) { return b == 0; }) &&
                    Checksum64(bytes, n) == LittleU64(header + 64) &&
                    use(bytes, n, keep && IsLocalFilesystem(entry.get()) ? mapping : nullptr);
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
  const uint64_t start = PayloadStart(key.canonicalPath.size());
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
  static constexpr uint8_t kGap[kPayloadAlignment] = {};
  const std::size_t path = key.canonicalPath.size();
  written = written && ::lseek(fd, 0, SEEK_SET) == 0 && WriteAll(fd, header, sizeof header) &&
            WriteAll(fd, key.canonicalPath.data(), path) &&
            WriteAll(fd, kGap, static_cast<std::size_t>(start) - kHeaderSize - path);
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || ::rename(temporary.c_str(), EntryPath(key).c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  TrimIndexCache(folder_, kIndexCacheBudget, EntryPath(key));
  return true;
}

}  // namespace ktv
