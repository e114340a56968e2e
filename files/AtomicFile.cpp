#include "files/AtomicFile.h"

#include <fcntl.h>
#include <sys/file.h>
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

// errno of opening the target for writing as the user, 0 if that would work. The rename
// that replaces it needs only the folder's permission, so without this a file the user made
// read-only would be replaced all the same; and a name the file system cannot hold would
// fail only at the rename, after the whole file was written.
int TargetRefusal(const std::string& target, const struct stat* existing) {
  if (target.empty()) {
    return ENOENT;
  }
  if (existing != nullptr) {
    // A folder, a FIFO or a device is no file to be replaced.
    if (!S_ISREG(existing->st_mode)) {
      return S_ISDIR(existing->st_mode) ? EISDIR : EINVAL;
    }
    const int fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
      return errno;
    }
    ::close(fd);
    return 0;
  }
  // Created and removed at once: only the file system knows which names it can hold.
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    return errno == EEXIST ? 0 : errno;
  }
  ::close(fd);
  ::unlink(target.c_str());
  return 0;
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

void SyncFolder(const std::string& target) {
  // The file is already in place; a failed folder sync only weakens its survival of a power
  // cut, so it is not reported as a failure.
  const int folder = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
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

namespace {

// Up to `size` bytes by `read(data, size, done)`, continuing short and interrupted reads.
template <typename ReadSome>
long ReadUntilFull(void* data, std::size_t size, const ReadSome& read) {
  char* p = static_cast<char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = read(p + done, size - done, done);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return -1;
    }
    if (got == 0) {
      break;
    }
    done += static_cast<std::size_t>(got);
  }
  return static_cast<long>(done);
}

}  // namespace

long ReadFull(int fd, void* data, std::size_t size) {
  return ReadUntilFull(data, size,
                       [fd](char* p, std::size_t n, std::size_t) { return ::read(fd, p, n); });
}

long ReadFullAt(int fd, void* data, std::size_t size, uint64_t offset) {
  return ReadUntilFull(data, size, [fd, offset](char* p, std::size_t n, std::size_t done) {
    return ::pread(fd, p, n, static_cast<off_t>(offset + done));
  });
}

FileError ShortReadError(long got) {
  return got < 0 ? FileError{kFileReadError, errno, nullptr}
                 : FileError{kFileReadError, 0, "it ended early"};
}

AtomicFile::~AtomicFile() {
  Discard();
}

bool AtomicFile::Fail() {
  systemError_ = errno != 0 ? errno : EIO;
  return false;
}

AtomicFile::OpenResult AtomicFile::Open(const std::string& path, SyncMode sync) {
  Discard();
  sync_ = sync;
  written_ = 0;
  published_ = false;
  systemError_ = 0;
  target_ = path.empty() ? path : ResolveTarget(path);
  struct stat existing {};
  const bool exists = !target_.empty() && ::stat(target_.c_str(), &existing) == 0;
  const int refusal = TargetRefusal(target_, exists ? &existing : nullptr);
  if (refusal != 0) {
    systemError_ = refusal;
    return OpenResult::kCannotCreate;
  }
  fd_ = CreateUnique(target_, temporary_);
  if (fd_ < 0) {
    Fail();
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

bool AtomicFile::Put(const void* data, std::size_t size, int64_t offset) {
  if (fd_ < 0) {
    return false;
  }
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t done = offset < 0 ? ::write(fd_, p, size) : ::pwrite(fd_, p, size, offset);
    if (done < 0 && errno == EINTR) {
      continue;
    }
    if (done <= 0) {
      if (done == 0) {
        errno = ENOSPC;
      }
      return Fail();
    }
    p += done;
    size -= static_cast<std::size_t>(done);
    if (offset < 0) {
      written_ += static_cast<uint64_t>(done);
    } else {
      offset += done;
    }
  }
  return true;
}

bool AtomicFile::Write(const void* data, std::size_t size) {
  return Put(data, size, -1);
}

bool AtomicFile::WriteAt(uint64_t offset, const void* data, std::size_t size) {
  return Put(data, size, static_cast<int64_t>(offset));
}

bool AtomicFile::SyncData() {
  if (fd_ < 0) {
    return false;
  }
  return sync_ == SyncMode::kUnsynced || ::fdatasync(fd_) == 0 || Fail();
}

bool AtomicFile::Publish() {
  if (fd_ < 0) {
    return false;
  }
  if (published_) {
    return true;
  }
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    return Fail();
  }
  temporary_.clear();
  published_ = true;
  if (sync_ == SyncMode::kSynced) {
    SyncFolder(target_);
  }
  return true;
}

bool AtomicFile::LockExclusive() {
  // The file is new and ours alone, so the lock cannot be held elsewhere: never wait.
  return fd_ >= 0 && (::flock(fd_, LOCK_EX | LOCK_NB) == 0 || Fail());
}

bool AtomicFile::Truncate(uint64_t length) {
  return fd_ >= 0 && (::ftruncate(fd_, static_cast<off_t>(length)) == 0 || Fail());
}

bool AtomicFile::Commit() {
  if (fd_ < 0) {
    return false;
  }
  const bool synced = sync_ == SyncMode::kUnsynced || ::fsync(fd_) == 0 || Fail();
  const bool closed = ::close(fd_) == 0 || Fail();
  fd_ = -1;
  if (!synced || !closed) {
    Discard();
    return false;
  }
  if (published_) {
    return true;
  }
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    Fail();
    Discard();
    return false;
  }
  temporary_.clear();
  if (sync_ == SyncMode::kSynced) {
    SyncFolder(target_);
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
