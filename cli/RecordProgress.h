#pragma once

// The progress line `record` keeps on a terminal's stderr.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace ktv {

// "0:01:05  3250000 samples  50000/s  12.4 MiB  0:00:35 left"; the time left only when the
// number of samples is known (requested > 0), or the end time (endNs > 0), and no more
// than 100,000 hours.
std::string ProgressLine(int64_t elapsedNs, uint64_t samples, uint64_t fileBytes, int64_t requested,
                         int64_t endNs);

// Redraws the line every 200 ms while it lives, on stderr only if that is a terminal.
class ProgressDisplay {
 public:
  using Reading = std::function<void(uint64_t& samples, uint64_t& fileBytes)>;
  ProgressDisplay(Reading read, int64_t requested, int64_t endNs);
  ProgressDisplay(const ProgressDisplay&) = delete;
  ProgressDisplay& operator=(const ProgressDisplay&) = delete;
  ~ProgressDisplay();

 private:
  void Run();

  Reading read_;
  int64_t requested_;
  int64_t endNs_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

}  // namespace ktv
