#pragma once

// Ctrl-C and SIGTERM as a stop request rather than the end of the program, so that a command
// can finish or clean up its file first.

#include <signal.h>

#include <atomic>
#include <cstdint>

namespace ktv {

// For the life of the object SIGINT and SIGTERM set the stop request to 1 (the value the
// acquisition polls for) and are remembered; the previous handling comes back after.
class StopOnSignal {
 public:
  explicit StopOnSignal(std::atomic<int32_t>& stopRequest);
  ~StopOnSignal();
  StopOnSignal(const StopOnSignal&) = delete;
  StopOnSignal& operator=(const StopOnSignal&) = delete;

  // The signal that asked to stop, 0 while none did.
  int received() const;

 private:
  struct sigaction oldInt_ = {};
  struct sigaction oldTerm_ = {};
};

// Ends the program as the signal would have, once a command has cleaned up after it: a shell
// then sees the command interrupted, not failed.
[[noreturn]] void EndBySignal(int signal);

}  // namespace ktv
