#pragma once

// The writers' system calls as the tests script them: each call goes to the system unless a
// fault was planned for it (an error, an interruption, a short write, a stall), and each call
// that changed the folder is logged with what it changed, so CrashStates can replay what a
// crash at any point could leave. A sync is logged but not passed on: the log says what it
// made durable.

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "files/FileOperations.h"

namespace ktv::test {

enum class Call {
  kOpen,
  kWrite,
  kWriteAt,
  kSyncData,
  kSync,
  kTruncate,
  kLink,
  kRename,
  kUnlink,
  kClose
};

const char* CallName(Call call);

// One call that was made: its kind, its number among those of its kind, and what its
// descriptor was.
struct CallRecord {
  enum class On { kOther, kFolder, kNewFile };
  Call call;
  int index;
  On on;
};

// One change to the folder, in the order the system made them. Files are told apart by an
// inode number of the log's own; names are the base names in the folder.
struct FileOp {
  enum class Kind {
    kCreate,      // a new file: named, or unnamed (O_TMPFILE) when name is empty
    kWrite,       // bytes at offset
    kTruncate,    // to length
    kSync,        // fsync or fdatasync of a file: its writes and truncations are on the disk
    kLink,        // the unnamed file gets `name`
    kRename,      // name -> to
    kUnlink,      // name
    kFolderSync,  // the folder's entries are on the disk
    // A sync of a file that failed: what it was to make durable may be gone from the disk, and
    // from the cache too, so no later sync can vouch for it (Linux reports a writeback error
    // once and marks the pages clean).
    kSyncFailed,
    kMark,  // the test's own: a checkpoint it saw succeed, with its count
  };
  Kind kind;
  int inode = -1;
  std::string name = {};
  std::string to = {};
  uint64_t offset = 0;
  std::string bytes = {};
  uint64_t length = 0;
  int64_t mark = 0;
};

class ScriptedFileOperations final : public FileOperations {
 public:
  // Logs the changes made in `folder` (a path without a trailing slash), whose files at the
  // start are those of `initial`.
  explicit ScriptedFileOperations(std::string folder = {});

  // The call of this kind numbered `index` (from 0) fails with `error` and does nothing;
  // a close still closes, as Linux's does.
  void FailAt(Call call, int index, int error);
  // The write (kWrite or kWriteAt) numbered `index` writes only its first `bytes` bytes.
  void ShortAt(Call call, int index, std::size_t bytes);
  // Every call of these kinds is interrupted (EINTR) `times` times before it is made.
  void Interrupt(const std::vector<Call>& calls, int times);
  // Opening an unnamed file (O_TMPFILE) fails as on a file system without them.
  void RefuseUnnamedFiles() { refuseUnnamed_ = true; }
  // Called before each call, on the caller's thread (a stall, a count).
  void Before(std::function<void(Call)> hook) { before_ = std::move(hook); }

  int Count(Call call) const;
  std::vector<CallRecord> Calls() const;
  // The log of changes, and the files of the folder at the start.
  std::vector<FileOp> Log() const;
  // A kMark entry, in order with the calls.
  void Mark(int64_t value);

  int Open(const char* path, int flags, mode_t mode) override;
  ssize_t Write(int fd, const void* data, std::size_t size) override;
  ssize_t WriteAt(int fd, const void* data, std::size_t size, off_t offset) override;
  int SyncData(int fd) override;
  int Sync(int fd) override;
  int Truncate(int fd, off_t length) override;
  int Link(int fd, const char* path) override;
  int Rename(const char* from, const char* to) override;
  int Unlink(const char* path) override;
  int Close(int fd) override;

 private:
  struct Planned {
    int error = 0;
    std::size_t shortBytes = 0;
    bool isShort = false;
  };
  // Counts the call on `fd` (-1 for none); false with errno set if it is to fail now.
  bool Admit(Call call, int fd, Planned& planned);
  // The base name of `path` if it is in the folder, else empty.
  std::string InFolder(const std::string& path) const;
  void Record(FileOp op);
  ssize_t Written(Call call, int fd, const void* data, std::size_t size, off_t offset);
  int Synced(Call call, int fd);
  int InodeOf(int fd) const;

  std::string folder_;
  FileOperations& system_;
  std::function<void(Call)> before_;
  // Guards everything below: the writers call from two threads.
  mutable std::mutex lock_;
  std::map<std::pair<Call, int>, Planned> plan_;
  std::map<Call, int> interrupts_;
  std::map<Call, int> counts_;
  std::map<Call, int> interrupted_;  // interruptions given to the current call of a kind
  std::vector<CallRecord> calls_;
  bool refuseUnnamed_ = false;
  std::vector<FileOp> log_;
  std::map<int, int> inodeOfFd_;  // -1 for a folder
  std::map<std::string, int> inodeOfName_;
  std::vector<int> created_;  // the inodes the writer made
  int nextInode_ = 0;
};

}  // namespace ktv::test
