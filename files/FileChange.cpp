/*
 * Tells whether a file has been altered or replaced since it was opened, by comparing its size,
 * modification time, device and inode with those noted then. FileUnchanged asks the descriptor
 * about the content first and the path about the name last.
 */
#include "files/FileChange.h"

#include <sys/stat.h>

#include <cerrno>

namespace ktv {

namespace {

FileState StateOf(const struct stat& status) {
  return {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino),
          static_cast<uint64_t>(status.st_size),
          static_cast<int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 +
              static_cast<int64_t>(status.st_mtim.tv_nsec)};
}

// Gives false so that callers can fill the error and return in one statement.
bool Changed(FileError& error, int systemError, const char* detail) {
  error = {kFileReadError, systemError, detail};
  return false;
}

}  // namespace

bool FileStateOf(int fd, FileState& state) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    return false;
  }
  state = StateOf(status);
  return true;
}

bool FileUnchanged(const FileState& opened, int fd, const std::string& path, FileError& error) {
  FileState now;
  if (!FileStateOf(fd, now)) {
    return Changed(error, errno, nullptr);
  }
  // Size goes before time: a write that changes the length normally moves the time too, and the
  // length says more.
  if (now.size != opened.size) {
    return Changed(error, 0, now.size < opened.size ? kBecameShorter : kBecameLonger);
  }
  if (now.modifiedNs != opened.modifiedNs) {
    return Changed(error, 0, kChangedInPlace);
  }
  struct stat named {};
  if (::stat(path.c_str(), &named) != 0) {
    // A path that cannot be looked up is no change: the descriptor still reads the same file.
    return true;
  }
  const FileState under = StateOf(named);
  if (under.device != opened.device || under.inode != opened.inode) {
    return Changed(error, 0, kReplaced);
  }
  return true;
}

}  // namespace ktv
