/*
 * Puts each file call through Admit, which hands out interruptions, runs the test's hook, numbers
 * the call and looks up its planned fault. If the call may go on, the wrapper makes it and, when
 * it succeeded on the folder or a file in it, adds the change to the log. Descriptors and names
 * are mapped to the log's own inode numbers, so a write through a descriptor and a later rename of
 * its name can be tied to one file. A fault has to be planned before the call with its index is
 * made, because the counts only go up.
 */
#include "ScriptedFileOperations.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace ktv::test {

const char* CallName(Call call) {
  switch (call) {
    case Call::kOpen:
      return "open";
    case Call::kWrite:
      return "write";
    case Call::kWriteAt:
      return "pwrite";
    case Call::kSyncData:
      return "fdatasync";
    case Call::kSync:
      return "fsync";
    case Call::kTruncate:
      return "ftruncate";
    case Call::kLink:
      return "linkat";
    case Call::kRename:
      return "rename";
    case Call::kUnlink:
      return "unlink";
    case Call::kClose:
      return "close";
  }
  return "?";
}

ScriptedFileOperations::ScriptedFileOperations(std::string folder)
    : folder_(std::move(folder)), system_(SystemFileOperations()) {}

void ScriptedFileOperations::FailAt(Call call, int index, int error) {
  const std::lock_guard<std::mutex> lock(lock_);
  // An existing entry is reused, so an error and a short write planned for one call are both kept;
  // the error wins, as Admit refuses the call before any length is used.
  plan_[{call, index}].error = error;
}

void ScriptedFileOperations::ShortAt(Call call, int index, std::size_t bytes) {
  const std::lock_guard<std::mutex> lock(lock_);
  Planned& planned = plan_[{call, index}];
  planned.isShort = true;
  planned.shortBytes = bytes;
}

void ScriptedFileOperations::Interrupt(const std::vector<Call>& calls, int times) {
  const std::lock_guard<std::mutex> lock(lock_);
  for (Call call : calls) {
    interrupts_[call] = times;
  }
}

// Calls that fail by plan are counted, interrupted attempts are not.
int ScriptedFileOperations::Count(Call call) const {
  const std::lock_guard<std::mutex> lock(lock_);
  const auto found = counts_.find(call);
  return found == counts_.end() ? 0 : found->second;
}

std::vector<CallRecord> ScriptedFileOperations::Calls() const {
  const std::lock_guard<std::mutex> lock(lock_);
  return calls_;
}

std::vector<FileOp> ScriptedFileOperations::Log() const {
  const std::lock_guard<std::mutex> lock(lock_);
  return log_;
}

void ScriptedFileOperations::Mark(int64_t value) {
  FileOp op{FileOp::Kind::kMark};
  op.mark = value;
  Record(op);
}

// Takes the lock twice, with the hook between. An interrupted attempt returns early: it gets no
// index, no record and no hook call, so planned indexes stay the same with or without
// interruptions.
bool ScriptedFileOperations::Admit(Call call, int fd, Planned& planned) {
  {
    const std::lock_guard<std::mutex> lock(lock_);
    const auto interrupts = interrupts_.find(call);
    if (interrupts != interrupts_.end()) {
      // With 2 interruptions set, the first two attempts leave this at 1 and 2 and fail; the third
      // finds 2 < 2 false, resets it to 0 and goes on, so the next call of this kind is
      // interrupted twice again.
      int& given = interrupted_[call];
      if (given < interrupts->second) {
        ++given;
        errno = EINTR;
        return false;
      }
      given = 0;
    }
  }
  // Runs without the lock: a hook that stalls must not hold up the other thread, and one that
  // calls Count or Mark would deadlock on a mutex that is not recursive.
  if (before_) {
    before_(call);
  }
  const std::lock_guard<std::mutex> lock(lock_);
  const int index = counts_[call]++;
  CallRecord::On on = CallRecord::On::kOther;
  if (const auto found = inodeOfFd_.find(fd); found != inodeOfFd_.end()) {
    on = found->second == -1 ? CallRecord::On::kFolder
         : std::find(created_.begin(), created_.end(), found->second) != created_.end()
             ? CallRecord::On::kNewFile
             : CallRecord::On::kOther;
  }
  calls_.push_back({call, index, on});
  const auto found = plan_.find({call, index});
  planned = found != plan_.end() ? found->second : Planned{};
  // A close is let through with its error left in `planned`, so that Close can report it after
  // really closing.
  if (planned.error != 0 && call != Call::kClose) {
    errno = planned.error;
    return false;
  }
  return true;
}

// Compares text only. With folder "/a/b", "/a/b/x" gives "x", while "/a/b/c/x" and "/a/b" itself
// give an empty name.
std::string ScriptedFileOperations::InFolder(const std::string& path) const {
  const std::size_t slash = path.rfind('/');
  if (folder_.empty() || slash == std::string::npos || path.substr(0, slash) != folder_) {
    return {};
  }
  return path.substr(slash + 1);
}

// Takes the lock itself, so code that already holds it appends to the log directly.
void ScriptedFileOperations::Record(FileOp op) {
  const std::lock_guard<std::mutex> lock(lock_);
  log_.push_back(std::move(op));
}

// Gives -2 for a descriptor that is not tracked, -1 for the folder, and 0 or more for a file.
int ScriptedFileOperations::InodeOf(int fd) const {
  const std::lock_guard<std::mutex> lock(lock_);
  const auto found = inodeOfFd_.find(fd);
  return found == inodeOfFd_.end() ? -2 : found->second;
}

int ScriptedFileOperations::Open(const char* path, int flags, mode_t mode) {
  Planned planned;
  if (!Admit(Call::kOpen, -1, planned)) {
    return -1;
  }
  const std::string name = InFolder(path);
  // O_TMPFILE includes the O_DIRECTORY bit on Linux, so the whole mask is compared; a plain
  // non-zero test would also match an ordinary open of a folder.
  const bool isTmpfile = (flags & O_TMPFILE) == O_TMPFILE;
  if (isTmpfile && refuseUnnamed_) {
    errno = EOPNOTSUPP;
    return -1;
  }
  struct stat before {};
  // Must come before the open, which may create the file and so hide whether it was new.
  const bool existed = ::stat(path, &before) == 0;
  const int fd = system_.Open(path, flags, mode);
  if (fd < 0) {
    return fd;
  }
  const std::lock_guard<std::mutex> lock(lock_);
  if (isTmpfile && std::string(path) == folder_) {
    inodeOfFd_[fd] = nextInode_;
    created_.push_back(nextInode_);
    log_.push_back({FileOp::Kind::kCreate, nextInode_++});
  } else if (std::string(path) == folder_) {
    inodeOfFd_[fd] = -1;
  } else if (!name.empty()) {
    // A file already on disk but not yet known gets a number without a kCreate entry. If "a" was
    // there and "b" was not, opening both gives "a" 0 and "b" 1, and only "b" is logged as
    // created.
    if (!existed || inodeOfName_.count(name) == 0) {
      inodeOfName_[name] = nextInode_++;
    }
    inodeOfFd_[fd] = inodeOfName_[name];
    if (!existed) {
      created_.push_back(inodeOfName_[name]);
      FileOp op{FileOp::Kind::kCreate, inodeOfName_[name]};
      op.name = name;
      log_.push_back(op);
    }
  }
  return fd;
}

ssize_t ScriptedFileOperations::Written(Call call, int fd, const void* data, std::size_t size,
                                        off_t offset) {
  Planned planned;
  if (!Admit(call, fd, planned)) {
    return -1;
  }
  if (call == Call::kWrite) {
    // A plain write moves the file position, so its start is read beforehand.
    offset = ::lseek(fd, 0, SEEK_CUR);
  }
  // With 30 planned and a size of 100, 30 bytes are asked for; the minimum keeps a larger plan
  // within the caller's buffer.
  const std::size_t asked = planned.isShort ? std::min(planned.shortBytes, size) : size;
  const ssize_t done = call == Call::kWrite ? system_.Write(fd, data, asked)
                                            : system_.WriteAt(fd, data, asked, offset);
  const int inode = InodeOf(fd);
  // Logs the bytes the system took, which may be fewer than were asked for.
  if (done > 0 && inode >= 0) {
    FileOp op{FileOp::Kind::kWrite, inode};
    op.offset = static_cast<uint64_t>(offset);
    op.bytes.assign(static_cast<const char*>(data), static_cast<std::size_t>(done));
    Record(op);
  }
  return done;
}

ssize_t ScriptedFileOperations::Write(int fd, const void* data, std::size_t size) {
  return Written(Call::kWrite, fd, data, size, 0);
}

ssize_t ScriptedFileOperations::WriteAt(int fd, const void* data, std::size_t size, off_t offset) {
  return Written(Call::kWriteAt, fd, data, size, offset);
}

// Checks with fcntl that the descriptor is open, so a sync on a closed one still fails.
int ScriptedFileOperations::Synced(Call call, int fd) {
  Planned planned;
  if (!Admit(call, fd, planned)) {
    const int error = errno;
    // An interrupted sync is not logged as failed, since the caller may simply try again.
    if (const int inode = InodeOf(fd); error != EINTR && inode >= 0) {
      Record({FileOp::Kind::kSyncFailed, inode});
    }
    errno = error;
    return -1;
  }
  // The log says what a sync made durable; the disk's own sync would only slow the tests.
  const int result = ::fcntl(fd, F_GETFD) == -1 ? -1 : 0;
  const int inode = InodeOf(fd);
  if (result == 0 && inode != -2) {
    Record({inode == -1 ? FileOp::Kind::kFolderSync : FileOp::Kind::kSync, inode});
  }
  return result;
}

int ScriptedFileOperations::SyncData(int fd) {
  return Synced(Call::kSyncData, fd);
}

int ScriptedFileOperations::Sync(int fd) {
  return Synced(Call::kSync, fd);
}

int ScriptedFileOperations::Truncate(int fd, off_t length) {
  Planned planned;
  if (!Admit(Call::kTruncate, fd, planned)) {
    return -1;
  }
  const int result = system_.Truncate(fd, length);
  const int inode = InodeOf(fd);
  if (result == 0 && inode >= 0) {
    FileOp op{FileOp::Kind::kTruncate, inode};
    op.length = static_cast<uint64_t>(length);
    Record(op);
  }
  return result;
}

int ScriptedFileOperations::Link(int fd, const char* path) {
  Planned planned;
  if (!Admit(Call::kLink, fd, planned)) {
    return -1;
  }
  const int result = system_.Link(fd, path);
  const std::string name = InFolder(path);
  const int inode = InodeOf(fd);
  if (result == 0 && !name.empty() && inode >= 0) {
    FileOp op{FileOp::Kind::kLink, inode};
    op.name = name;
    // Locked only now, because InodeOf above takes the same lock.
    const std::lock_guard<std::mutex> lock(lock_);
    inodeOfName_[name] = inode;
    log_.push_back(op);
  }
  return result;
}

int ScriptedFileOperations::Rename(const char* from, const char* to) {
  Planned planned;
  if (!Admit(Call::kRename, -1, planned)) {
    return -1;
  }
  const int result = system_.Rename(from, to);
  if (result == 0 && !InFolder(from).empty()) {
    FileOp op{FileOp::Kind::kRename};
    op.name = InFolder(from);
    op.to = InFolder(to);
    const std::lock_guard<std::mutex> lock(lock_);
    // Without this check, operator[] would give an unknown name inode 0, which belongs to another
    // file.
    if (inodeOfName_.count(op.name) != 0) {
      inodeOfName_[op.to] = inodeOfName_[op.name];
      inodeOfName_.erase(op.name);
    }
    log_.push_back(op);
  }
  return result;
}

int ScriptedFileOperations::Unlink(const char* path) {
  Planned planned;
  if (!Admit(Call::kUnlink, -1, planned)) {
    return -1;
  }
  const int result = system_.Unlink(path);
  if (result == 0 && !InFolder(path).empty()) {
    FileOp op{FileOp::Kind::kUnlink};
    op.name = InFolder(path);
    const std::lock_guard<std::mutex> lock(lock_);
    // Only the name is forgotten; an open descriptor keeps its inode, so later writes through it
    // are still logged.
    inodeOfName_.erase(op.name);
    log_.push_back(op);
  }
  return result;
}

int ScriptedFileOperations::Close(int fd) {
  Planned planned;
  const bool admitted = Admit(Call::kClose, fd, planned);
  // For a close, Admit returns false only on an interruption.
  if (!admitted && errno == EINTR) {
    // Linux closes the descriptor even when close is interrupted.
    const std::lock_guard<std::mutex> lock(lock_);
    inodeOfFd_.erase(fd);
    system_.Close(fd);
    errno = EINTR;
    return -1;
  }
  {
    const std::lock_guard<std::mutex> lock(lock_);
    // Forgotten before the real close: afterwards the system may give the same number to an Open
    // on the other thread, whose new entry would then be erased.
    inodeOfFd_.erase(fd);
  }
  const int result = system_.Close(fd);
  if (planned.error != 0) {
    errno = planned.error;
    return -1;
  }
  return result;
}

}  // namespace ktv::test
