#pragma once

// Whether a file open for reading is still the file it was when opened. Another program may
// cut it short, grow it, rewrite it in place or put a new file under its name while the file
// is shown; what was read of it before then no longer describes what it holds.

#include <cstdint>
#include <string>

#include "files/FileMessages.h"

namespace ktv {

inline constexpr const char* kBecameShorter = "it became shorter while it was open";
inline constexpr const char* kBecameLonger = "it became longer while it was open";
inline constexpr const char* kChangedInPlace = "it changed while it was open";
inline constexpr const char* kReplaced = "it was replaced by another file while it was open";

// What tells one state of a file from another: the file (device, inode), its size and the
// time of its last write.
struct FileState {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t modifiedNs = 0;

  bool operator==(const FileState&) const = default;
};

// The state of the open file fd; false with errno.
bool FileStateOf(int fd, FileState& state);

// True while the file open as fd, opened by the name path when it was in state opened, is as
// it was. False with the read error saying what changed: its size (shorter or longer), its
// content in place (a write at the same size), or the file its name now names. A name that
// names no file now changes nothing: the open file is the same one, only elsewhere or unnamed.
bool FileUnchanged(const FileState& opened, int fd, const std::string& path, FileError& error);

}  // namespace ktv
