#pragma once

// Replacing a file so that a failed save never destroys the previous one: the bytes go to a
// new file beside the target, which is renamed over the target only once it is complete (or,
// for a recording that must survive a crash, once it is a valid file: Publish). The new file
// has no name until then where the file system allows it (O_TMPFILE), so a process killed
// part way leaves nothing behind; elsewhere it is a hidden file beside the target.
//
// One thread may append (Write) while another syncs, rewrites the header (WriteAt) and
// publishes; everything else is for one thread.

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

#include "files/FileMessages.h"
#include "files/FileOperations.h"

namespace ktv {

enum class SyncMode {
  kSynced,    // flushed to the disk before the rename, and the folder after it
  kUnsynced,  // for measuring the writer alone
};

class AtomicFile {
 public:
  enum class OpenResult { kOk, kCannotCreate };

  explicit AtomicFile(FileOperations& operations = SystemFileOperations())
      : operations_(operations) {}
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  // An unpublished new file is removed; a published one stays as written.
  ~AtomicFile();

  // Checks the target first, as creating or opening it for writing would: an empty or
  // impossible name, a folder or other non-file, or an existing file the user may not write
  // fails here, before a byte is written, and the target is left alone. Then creates the
  // new file.
  OpenResult Open(const std::string& path, SyncMode sync = SyncMode::kSynced);
  // Appends every byte or gives false; short writes are continued.
  bool Write(const void* data, std::size_t size);
  // Writes at `offset` (a header that learns its counts later, or a writer that keeps its
  // own end); `done`, if given, gets the bytes that reached the file, a failure's included.
  bool WriteAt(uint64_t offset, const void* data, std::size_t size, std::size_t* done = nullptr);
  // The data written so far reach the disk (fdatasync).
  bool SyncData();
  // Puts the file in place of the target now and goes on writing it there; the data must
  // be durable first (SyncData).
  bool Publish();
  // An advisory lock (flock LOCK_EX) on the file until it is closed: readers that find it
  // held know the file is still being written and may follow it.
  bool LockExclusive();
  // Cuts the file to `length` bytes, for keeping only whole records after a failed write.
  bool Truncate(uint64_t length);
  // Syncs, closes and renames over the target (unless published), then syncs the folder; on
  // false the target is as it was before Open, or, once published, holds what was written.
  // An unpublished file is discarded instead once `stopRequest` is set by the end of its sync
  // (Ctrl-C in a slow final sync): false with EINTR, the target as it was.
  bool Commit(const std::atomic<int32_t>* stopRequest = nullptr);
  // Closes; an unpublished new file is removed and the target left as it was.
  void Discard();

  // Bytes appended by Write that reached the file, a failed write's partial part included.
  uint64_t written() const { return written_; }
  bool published() const { return published_; }
  // The system's reason (errno) for the last failure, 0 if there was none.
  int systemError() const { return systemError_.load(std::memory_order_relaxed); }

 private:
  bool Fail();
  // Writes at the end (offset < 0) or at `offset`, continuing short and interrupted writes.
  bool Put(const void* data, std::size_t size, int64_t offset, std::size_t* done);
  // An unnamed new file gets its hidden name beside the target.
  bool Name();
  // The folder's entries reach the disk; false only for a failure of the disk.
  bool SyncFolder();
  bool Synced(int fd, bool dataOnly);

  FileOperations& operations_;
  int fd_ = -1;
  std::string target_;
  std::string temporary_;  // the new file's hidden name, empty while it has none
  SyncMode sync_ = SyncMode::kSynced;
  uint64_t written_ = 0;
  bool published_ = false;
  std::atomic<int> systemError_{0};
};

// Set: a stop was asked for (by a signal whose handler sets it).
inline bool StopAsked(const std::atomic<int32_t>* stopRequest) {
  return stopRequest != nullptr && stopRequest->load() != 0;
}

// All of `size` bytes to `fd`, continuing short and interrupted writes (those interrupted
// once a stop was asked fail, as RetriedOnInterrupt's).
bool WriteAll(int fd, const void* data, std::size_t size,
              FileOperations& operations = SystemFileOperations(),
              const std::atomic<int32_t>* stopRequest = nullptr);

// The system call again while it is interrupted by a signal (EINTR), unless a stop was asked
// by then: a pipe or FIFO whose other end is silent must not hold off a stop, so the call
// fails with EINTR instead (and is not made at all once the stop is asked).
template <typename Call>
auto RetriedOnInterrupt(Call call, const std::atomic<int32_t>* stopRequest = nullptr) {
  if (StopAsked(stopRequest)) {
    errno = EINTR;
    return decltype(call())(-1);
  }
  auto result = call();
  while (result < 0 && errno == EINTR && !StopAsked(stopRequest)) {
    result = call();
  }
  return result;
}

// Up to `size` bytes from `fd`, fewer only at the end of the file; -1 on an error (EINTR
// once a stop was asked).
long ReadFull(int fd, void* data, std::size_t size,
              const std::atomic<int32_t>* stopRequest = nullptr);
// The same at `offset` by pread, leaving the file offset alone (any thread, any time).
long ReadFullAt(int fd, void* data, std::size_t size, uint64_t offset);
// The read error of a ReadFull that gave `got`, fewer bytes than a length known to be there:
// the system's reason, or a file that ended early (it shrank while it was read).
FileError ShortReadError(long got);

}  // namespace ktv
