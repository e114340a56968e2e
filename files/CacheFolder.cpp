/*
 * Picks the per-user cache folder from the environment, creates folder chains on demand and opens
 * scratch files that no name leads to. OpenUnlinkedTemporary runs MakeFolders first, so a failure
 * there leaves its errno for the caller.
 */
#include "files/CacheFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace ktv {

std::string CacheFolder() {
  if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache != nullptr && cache[0] == '/') {
    return std::string(cache) + "/ktv58";
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
    return std::string(home) + "/.cache/ktv58";
  }
  return {};
}

bool MakeFolders(const std::string& path) {
  if (path.empty()) {
    errno = ENOENT;
    return false;
  }
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) {
      return true;
    }
    errno = ENOTDIR;
    return false;
  }
  const std::size_t slash = path.find_last_of('/');
  // Parents come first by recursion: for /a/b/c, /a and then /a/b are made before c. A slash at
  // index 0 ends it.
  if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash))) {
    return false;
  }
  // EEXIST counts as success: another process may have made the folder since the stat above.
  return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

int OpenUnlinkedTemporary(const std::string& folder) {
  if (!MakeFolders(folder)) {
    return -1;
  }
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // Only errors that can mean O_TMPFILE is not supported lead to the named fallback; others, such
  // as EACCES, go back as they are.
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) {
    return fd;
  }
  std::string name = folder + "/.ktv58-XXXXXX";
  const int named = ::mkostemp(name.data(), O_CLOEXEC);
  if (named >= 0) {
    ::unlink(name.c_str());
  }
  return named;
}

}  // namespace ktv
