/*
 * Passes each file operation straight to its system call and leaves the result and errno to the
 * caller. Link alone does more: it tries a second way to name an open file when the first is
 * refused. The object holds no state, so one instance serves every caller.
 */
#include "files/FileOperations.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace ktv {

namespace {

class SystemOperations final : public FileOperations {
 public:
  int Open(const char* path, int flags, mode_t mode) override { return ::open(path, flags, mode); }
  ssize_t Write(int fd, const void* data, std::size_t size) override {
    return ::write(fd, data, size);
  }
  ssize_t WriteAt(int fd, const void* data, std::size_t size, off_t offset) override {
    return ::pwrite(fd, data, size, offset);
  }
  int SyncData(int fd) override { return ::fdatasync(fd); }
  int Sync(int fd) override { return ::fsync(fd); }
  int Truncate(int fd, off_t length) override { return ::ftruncate(fd, length); }
  int Link(int fd, const char* path) override {
    if (::linkat(fd, "", AT_FDCWD, path, AT_EMPTY_PATH) == 0) {
      return 0;
    }
    // AT_EMPTY_PATH needs a privilege; the descriptor's /proc name does not.
    if (errno != ENOENT && errno != EPERM) {
      // Other failures, such as EEXIST for a name already taken, go back with errno untouched.
      return -1;
    }
    // The /proc entry is a symbolic link; AT_SYMLINK_FOLLOW links the file behind it.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path, AT_SYMLINK_FOLLOW);
  }
  int Rename(const char* from, const char* to) override { return ::rename(from, to); }
  int Unlink(const char* path) override { return ::unlink(path); }
  int Close(int fd) override { return ::close(fd); }
};

}  // namespace

FileOperations& SystemFileOperations() {
  static SystemOperations operations;
  return operations;
}

}  // namespace ktv
