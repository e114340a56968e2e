#include "files/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>

namespace ktv {

namespace {

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A symbolic link stays a link: the file it points to is the one replaced.
std::string ResolveTarget(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_symlink(path, error)) {
    return path;
  }
  const std::filesystem::path resolved = std::filesystem::canonical(path, error);
  return error ? path : resolved.string();
}

int CreateUnique(const std::string& target, std::string& name) {
  std::random_device random;
  // A short name, so a target near the file-name length limit still gets its neighbour.
  const std::string stem = FolderOf(target) + "/.ktv58-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[20];
    std::snprintf(suffix, sizeof suffix, "%08x%08x", random(), random());
    name = stem + suffix + ".tmp";
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) {
      return fd;
    }
  }
  return -1;
}

}  // namespace

bool WriteAll(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = ::write(fd, p, size);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    if (written == 0) {
      return false;
    }
    p += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

AtomicFile::~AtomicFile() {
  Discard();
}

AtomicFile::OpenResult AtomicFile::Open(const std::string& path, SyncMode sync) {
  Discard();
  sync_ = sync;
  target_ = ResolveTarget(path);
  struct stat existing {};
  const bool exists = ::stat(target_.c_str(), &existing) == 0;
  // A folder, a FIFO or a device is no file to be replaced.
  if (exists && !S_ISREG(existing.st_mode)) {
    return OpenResult::kCannotCreate;
  }
  fd_ = CreateUnique(target_, temporary_);
  if (fd_ < 0) {
    temporary_.clear();
    return OpenResult::kCannotCreate;
  }
  if (exists) {
    // The replacement keeps what the old file had; without the privilege the owner is ours.
    [[maybe_unused]] const int owned = ::fchown(fd_, existing.st_uid, existing.st_gid);
    ::fchmod(fd_, existing.st_mode & 07777);
  }
  return OpenResult::kOk;
}

bool AtomicFile::Write(const void* data, std::size_t size) {
  return fd_ >= 0 && WriteAll(fd_, data, size);
}

bool AtomicFile::Commit() {
  if (fd_ < 0) {
    return false;
  }
  const bool synced = sync_ == SyncMode::kUnsynced || ::fsync(fd_) == 0;
  const bool closed = ::close(fd_) == 0;
  fd_ = -1;
  if (!synced || !closed || ::rename(temporary_.c_str(), target_.c_str()) != 0) {
    Discard();
    return false;
  }
  temporary_.clear();
  if (sync_ == SyncMode::kSynced) {
    // The new file is already in place; a failed folder sync only weakens its survival of a
    // power cut, so it is not reported as a failed save.
    const int folder = ::open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
      ::fsync(folder);
      ::close(folder);
    }
  }
  return true;
}

void AtomicFile::Discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
}

}  // namespace ktv
