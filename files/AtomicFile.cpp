#include "files/AtomicFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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

// A short hidden name beside the target, so a target near the file-name length limit still
// gets its neighbour.
std::string HiddenName(const std::string& target) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  char suffix[20];
  std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
  return FolderOf(target) + "/.ktv58-" + suffix + ".tmp";
}

// A folder that cannot be synced at all (some network and FUSE file systems say so) is no
// failure of the disk.
bool SyncUnsupported(int error) {
  return error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP;
}

// errno of opening the target for writing as the user, 0 if that would work. The rename
// that replaces it needs only the folder's permission, so without this a file the user made
// read-only would be replaced all the same; and a name the file system cannot hold would
// fail only at the rename, after the whole file was written.
int TargetRefusal(FileOperations& operations, const std::string& target,
                  const struct stat* existing, bool& probed) {
  probed = false;
  if (target.empty()) {
    return ENOENT;
  }
  if (existing != nullptr) {
    // A folder, a FIFO or a device is no file to be replaced.
    if (!S_ISREG(existing->st_mode)) {
      return S_ISDIR(existing->st_mode) ? EISDIR : EINVAL;
    }
    const int fd = RetriedOnInterrupt([&] {
      return operations.Open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0);
    });
    if (fd < 0) {
      return errno;
    }
    operations.Close(fd);
    return 0;
  }
  // Created and removed at once: only the file system knows which names it can hold.
  const int fd = RetriedOnInterrupt([&] {
    return operations.Open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  });
  if (fd < 0) {
    return errno == EEXIST ? 0 : errno;
  }
  operations.Close(fd);
  operations.Unlink(target.c_str());
  probed = true;
  return 0;
}

}  // namespace

bool WriteAll(int fd, const void* data, std::size_t size, FileOperations& operations,
              const std::atomic<int32_t>* stopRequest) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written =
        RetriedOnInterrupt([&] { return operations.Write(fd, p, size); }, stopRequest);
    if (written <= 0) {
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
long ReadUntilFull(void* data, std::size_t size, const std::atomic<int32_t>* stopRequest,
                   const ReadSome& read) {
  char* p = static_cast<char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got =
        RetriedOnInterrupt([&] { return read(p + done, size - done, done); }, stopRequest);
    if (got < 0) {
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

long ReadFull(int fd, void* data, std::size_t size, const std::atomic<int32_t>* stopRequest) {
  return ReadUntilFull(data, size, stopRequest,
                       [fd](char* p, std::size_t n, std::size_t) { return ::read(fd, p, n); });
}

long ReadFullAt(int fd, void* data, std::size_t size, uint64_t offset) {
  return ReadUntilFull(data, size, nullptr, [fd, offset](char* p, std::size_t n, std::size_t done) {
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
  systemError_.store(errno != 0 ? errno : EIO, std::memory_order_relaxed);
  return false;
}

bool AtomicFile::Synced(int fd, bool dataOnly) {
  if (sync_ == SyncMode::kUnsynced) {
    return true;
  }
  return RetriedOnInterrupt(
             [&] { return dataOnly ? operations_.SyncData(fd) : operations_.Sync(fd); }) == 0 ||
         Fail();
}

AtomicFile::OpenResult AtomicFile::Open(const std::string& path, SyncMode sync) {
  Discard();
  sync_ = sync;
  written_ = 0;
  published_ = false;
  systemError_.store(0, std::memory_order_relaxed);
  target_ = path.empty() ? path : ResolveTarget(path);
  struct stat existing {};
  const bool exists = !target_.empty() && ::stat(target_.c_str(), &existing) == 0;
  bool probed = false;
  const int refusal = TargetRefusal(operations_, target_, exists ? &existing : nullptr, probed);
  if (refusal != 0) {
    systemError_.store(refusal, std::memory_order_relaxed);
    return OpenResult::kCannotCreate;
  }
  // The probe's name must not outlive it on the disk: a crash later would leave an empty
  // file where there was none. A folder that cannot be synced keeps the probe's chance.
  if (probed && sync_ == SyncMode::kSynced) {
    (void)SyncFolder();
  }
  const std::string folder = FolderOf(target_);
  fd_ = RetriedOnInterrupt(
      [&] { return operations_.Open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666); });
  // A file system without unnamed files (EOPNOTSUPP; EISDIR before the kernel knew the flag)
  // gets a hidden named one.
  for (int attempt = 0;
       fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EEXIST) && attempt < 100;
       ++attempt) {
    temporary_ = HiddenName(target_);
    fd_ = RetriedOnInterrupt([&] {
      return operations_.Open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    });
  }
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

bool AtomicFile::Put(const void* data, std::size_t size, int64_t offset, std::size_t* done) {
  if (done != nullptr) {
    *done = 0;
  }
  if (fd_ < 0) {
    return false;
  }
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t wrote = RetriedOnInterrupt([&] {
      return offset < 0 ? operations_.Write(fd_, p, size)
                        : operations_.WriteAt(fd_, p, size, static_cast<off_t>(offset));
    });
    if (wrote <= 0) {
      if (wrote == 0) {
        errno = ENOSPC;
      }
      return Fail();
    }
    p += wrote;
    size -= static_cast<std::size_t>(wrote);
    if (done != nullptr) {
      *done += static_cast<std::size_t>(wrote);
    }
    if (offset < 0) {
      written_ += static_cast<uint64_t>(wrote);
    } else {
      offset += wrote;
    }
  }
  return true;
}

bool AtomicFile::Write(const void* data, std::size_t size) {
  return Put(data, size, -1, nullptr);
}

bool AtomicFile::WriteAt(uint64_t offset, const void* data, std::size_t size, std::size_t* done) {
  return Put(data, size, static_cast<int64_t>(offset), done);
}

bool AtomicFile::SyncData() {
  return fd_ >= 0 && Synced(fd_, true);
}

bool AtomicFile::Name() {
  if (!temporary_.empty()) {
    return true;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = HiddenName(target_);
    if (operations_.Link(fd_, name.c_str()) == 0) {
      temporary_ = name;
      return true;
    }
    if (errno != EEXIST) {
      break;
    }
  }
  return Fail();
}

bool AtomicFile::SyncFolder() {
  if (sync_ == SyncMode::kUnsynced) {
    return true;
  }
  const std::string name = FolderOf(target_);
  const int folder = RetriedOnInterrupt(
      [&] { return operations_.Open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0); });
  if (folder < 0) {
    return Fail();
  }
  const bool synced = RetriedOnInterrupt([&] { return operations_.Sync(folder); }) == 0 ||
                      SyncUnsupported(errno) || Fail();
  operations_.Close(folder);
  return synced;
}

bool AtomicFile::Publish() {
  if (fd_ < 0) {
    return false;
  }
  if (published_) {
    return true;
  }
  if (!Name() || operations_.Rename(temporary_.c_str(), target_.c_str()) != 0) {
    return Fail();
  }
  temporary_.clear();
  published_ = true;
  // The file is in place; a recording whose folder cannot reach the disk ends as one whose
  // data cannot.
  return SyncFolder();
}

bool AtomicFile::LockExclusive() {
  // The file is new and ours alone, so the lock cannot be held elsewhere: never wait.
  return fd_ >= 0 && (::flock(fd_, LOCK_EX | LOCK_NB) == 0 || Fail());
}

bool AtomicFile::Truncate(uint64_t length) {
  return fd_ >= 0 && (RetriedOnInterrupt([&] {
                        return operations_.Truncate(fd_, static_cast<off_t>(length));
                      }) == 0 ||
                      Fail());
}

bool AtomicFile::Commit(const std::atomic<int32_t>* stopRequest) {
  if (fd_ < 0) {
    return false;
  }
  // The data on the disk before the name: a crash after the rename must find the whole file
  // under it, never an empty one where the previous file was.
  if (!Synced(fd_, false) || (!published_ && !Name())) {
    Discard();
    return false;
  }
  if (!published_ && StopAsked(stopRequest)) {
    errno = EINTR;
    Fail();
    Discard();
    return false;
  }
  // Linux closes the descriptor even when close is interrupted, and the data are synced.
  const bool closed = operations_.Close(fd_) == 0 || errno == EINTR || Fail();
  fd_ = -1;
  if (!closed) {
    Discard();
    return false;
  }
  if (published_) {
    return true;
  }
  if (operations_.Rename(temporary_.c_str(), target_.c_str()) != 0) {
    Fail();
    Discard();
    return false;
  }
  temporary_.clear();
  return SyncFolder();
}

void AtomicFile::Discard() {
  if (fd_ >= 0) {
    operations_.Close(fd_);
    fd_ = -1;
  }
  if (!temporary_.empty()) {
    operations_.Unlink(temporary_.c_str());
    temporary_.clear();
  }
}

}  // namespace ktv
