#pragma once

// Ctrl-C, SIGTERM and SIGHUP as a stop request rather than the end of the program, so that a
// command can finish or clean up its file and stop the instrument first; and a reader of
// standard output that goes away as a failed write rather than the end of the program.

#include <signal.h>

#include <atomic>
#include <cstdint>

namespace ktv {

// For the life of the object SIGINT, SIGTERM and SIGHUP (a closed terminal, a dropped ssh
// session) set the stop request to 1 (the value the acquisition polls for) and are
// remembered, except one that was ignored when the program started (a background job of a
// script, nohup): it stays ignored. SIGPIPE is ignored, so a write to a pipe whose reader
// is gone fails with EPIPE, which ends a recording at once as a write error. The previous
// handling of each comes back after.
class StopOnSignal {
 public:
  explicit StopOnSignal(std::atomic<int32_t>& stopRequest);
  ~StopOnSignal();
  StopOnSignal(const StopOnSignal&) = delete;
  StopOnSignal& operator=(const StopOnSignal&) = delete;

  // The signal that asked to stop, 0 while none did.
  int received() const;

 private:
  static constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
  struct sigaction oldStop_[3] = {};
  struct sigaction oldPipe_ = {};
};

// Ends the program as the signal would have, once a command has cleaned up after it: a shell
// then sees the command interrupted, not failed.
[[noreturn]] void EndBySignal(int signal);

}  // namespace ktv
