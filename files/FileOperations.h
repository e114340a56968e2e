#pragma once

// The system calls by which every writer changes a file or a folder, behind one small
// interface: the tests log each write, sync, truncate and rename through it to replay what a
// crash could leave, or make any one of them fail. Each gives what the system call gives (-1
// with errno); nothing is retried here.

#include <sys/types.h>

#include <cstddef>

namespace ktv {

class FileOperations {
 public:
  virtual ~FileOperations() = default;

  virtual int Open(const char* path, int flags, mode_t mode) = 0;
  virtual ssize_t Write(int fd, const void* data, std::size_t size) = 0;
  virtual ssize_t WriteAt(int fd, const void* data, std::size_t size, off_t offset) = 0;
  virtual int SyncData(int fd) = 0;  // fdatasync
  virtual int Sync(int fd) = 0;      // fsync, of a file or a folder
  virtual int Truncate(int fd, off_t length) = 0;
  // Gives the unnamed file of an O_TMPFILE descriptor the name `path`.
  virtual int Link(int fd, const char* path) = 0;
  virtual int Rename(const char* from, const char* to) = 0;
  virtual int Unlink(const char* path) = 0;
  virtual int Close(int fd) = 0;
};

// The one that calls the system.
FileOperations& SystemFileOperations();

}  // namespace ktv
