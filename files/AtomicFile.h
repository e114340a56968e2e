#pragma once

// Replacing a file so that a failed save never destroys the previous one: the bytes go to a
// new file beside the target, which is renamed over the target only once it is complete.

#include <cstddef>
#include <string>

namespace ktv {

enum class SyncMode {
  kSynced,    // flushed to the disk before the rename, and the folder after it
  kUnsynced,  // for measuring the writer alone
};

class AtomicFile {
 public:
  enum class OpenResult { kOk, kCannotCreate };

  AtomicFile() = default;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  // An uncommitted temporary file is removed.
  ~AtomicFile();

  // Creates the temporary file; fails if the target exists and is not a regular file.
  OpenResult Open(const std::string& path, SyncMode sync = SyncMode::kSynced);
  // Every byte or false; short writes are continued.
  bool Write(const void* data, std::size_t size);
  // Flushes, closes and renames over the target; on false the target is as it was.
  bool Commit();

 private:
  void Discard();

  int fd_ = -1;
  std::string target_;
  std::string temporary_;
  SyncMode sync_ = SyncMode::kSynced;
};

// All of `size` bytes to `fd`, continuing short and interrupted writes.
bool WriteAll(int fd, const void* data, std::size_t size);

}  // namespace ktv
