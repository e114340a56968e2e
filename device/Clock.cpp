/*
 * Implements the real clock on the standard steady clock, so changes to the system time do not
 * disturb measured intervals or waits.
 */
#include "device/Clock.h"

#include <chrono>
#include <thread>

namespace ktv {

uint64_t SteadyClock::NowNs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

void SteadyClock::SleepMs(uint32_t ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace ktv
