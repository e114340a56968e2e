#pragma once

// Reading a sigrok session (*.sr) at random: one analog channel of float32 volts in pieces
// "analog-1-N-K". A piece stored without compression (as our export writes them) is read in
// place in the archive; compressed ones (sigrok-cli deflates its pieces) cannot be read at
// random, so they are unpacked once, when the session is opened, into a nameless file in the
// cache folder and read from there. Only libzip's inflating is used, loaded at run time.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "files/FileMessages.h"
#include "files/StoredSamples.h"

namespace ktv {

struct SigrokSessionLayout {
  uint32_t rateHz = 0;
  std::string serial;  // empty when not there
  std::optional<int64_t> startUtcSeconds;
  std::vector<StoredRun> runs;
  int64_t count = 0;
  int unpackedFd = -1;  // the unpacked pieces, or -1; the caller closes it
  std::string description;
  std::string note;  // set when the archive holds fewer samples than it says
};

// The session in the archive open as `fd`, of `length` bytes; false with the format or read
// error (nothing left open).
bool ReadSigrokSession(int fd, uint64_t length, SigrokSessionLayout& layout, FileError& error);

}  // namespace ktv
