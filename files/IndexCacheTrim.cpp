/*
 * Keeps a folder of cache entries within a byte budget. One pass sums the sizes of the entries,
 * removes stale temporary files and collects the entries that may go. These are then sorted by
 * modification time and unlinked until the total fits.
 */
#include "files/IndexCacheTrim.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <vector>

namespace ktv {

namespace {

// A store that is still writing its temporary file is never that old.
constexpr int64_t kStaleTemporarySeconds = 3600;

bool IsEntryName(const char* name) {
  // 16 lower-case hex digits and the 6 characters of ".index" make 22; the length is tested first
  // so that name + 16 stays inside the string.
  if (std::strlen(name) != 22 || std::strcmp(name + 16, ".index") != 0) {
    return false;
  }
  return std::all_of(name, name + 16,
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool IsTemporaryName(const char* name) {
  return std::strlen(name) == 13 && std::strncmp(name, ".ktv58-", 7) == 0;
}

struct Entry {
  std::string name;
  uint64_t bytes = 0;
  int64_t usedNs = 0;
};

}  // namespace

void TrimIndexCache(const std::string& folder, uint64_t budget, const std::string& keep) {
  DIR* listing = ::opendir(folder.c_str());
  if (listing == nullptr) {
    return;
  }
  const int at = ::dirfd(listing);
  const auto now = static_cast<int64_t>(std::time(nullptr));
  std::vector<Entry> entries;
  uint64_t total = 0;
  while (const dirent* item = ::readdir(listing)) {
    const bool entry = IsEntryName(item->d_name);
    if (!entry && !IsTemporaryName(item->d_name)) {
      continue;
    }
    struct stat status {};
    if (::fstatat(at, item->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(status.st_mode)) {
      continue;
    }
    if (!entry) {
      if (now - static_cast<int64_t>(status.st_mtim.tv_sec) > kStaleTemporarySeconds) {
        ::unlinkat(at, item->d_name, 0);
      }
      continue;
    }
    const auto bytes = static_cast<uint64_t>(status.st_size);
    // The kept entry counts towards the total but is not listed for removal, so the others make
    // room for it.
    total += bytes;
    if (folder + "/" + item->d_name == keep) {
      continue;
    }
    entries.push_back({item->d_name, bytes,
                       static_cast<int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 +
                           static_cast<int64_t>(status.st_mtim.tv_nsec)});
  }
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.usedNs < b.usedNs; });
  for (const Entry& entry : entries) {
    if (total <= budget) {
      break;
    }
    if (::unlinkat(at, entry.name.c_str(), 0) == 0) {
      // Only a successful removal lowers the total; after a failed one the loop goes on to newer
      // entries.
      total -= entry.bytes;
    }
  }
  ::closedir(listing);
}

}  // namespace ktv
