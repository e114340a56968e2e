#pragma once

// The progress line `record` keeps on a terminal's stderr.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace ktv {

// What the line is made from, read while the recording runs.
struct ProgressReading {
  uint64_t samples = 0;
  uint64_t fileBytes = 0;
  // While the trigger has not come: what the run waits for and the signal so far
  // ("waiting for Level-H at 15.00000 V; signal so far −5.08 … 5.08 V"); empty once it
  // has.
  std::string waiting;
};

// What is known of the recording's length before it starts.
struct ProgressPlan {
  int64_t requested = 0;  // samples asked for; 0: not known
  // The instrument's time per sample when it keeps its own pace; 0 for an edge clock or a
  // simulation that runs as fast as it is read, whose rate is measured instead.
  int64_t periodNs = 0;
  int64_t durationNs = 0;  // an edge clock's duration from the trigger at the real pace; 0: none
};

// "0:01:05  3250000 samples  50000/s  12.4 MiB  0:00:35 left", or while waiting
// "0:00:05  waiting for ...". `recordingNs` is the time since the trigger, which the rate
// is measured over. The time left only when the length is known, no more than 100,000
// hours: from the instrument's period where it has one, else from the rate.
std::string ProgressLine(int64_t elapsedNs, int64_t recordingNs, const ProgressReading& reading,
                         const ProgressPlan& plan);

// Redraws the line every 200 ms while it lives, on stderr, when shown.
class ProgressDisplay {
 public:
  using Reading = std::function<ProgressReading()>;
  ProgressDisplay(Reading read, const ProgressPlan& plan, bool shown);
  ProgressDisplay(const ProgressDisplay&) = delete;
  ProgressDisplay& operator=(const ProgressDisplay&) = delete;
  // Draws the line a last time and ends it.
  ~ProgressDisplay();

 private:
  void Run();

  Reading read_;
  ProgressPlan plan_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

}  // namespace ktv
