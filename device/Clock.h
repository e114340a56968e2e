#pragma once

// The time the device link and the engine wait on. The program runs on the
// steady clock; tests and the scripted fake run on a virtual one, so every
// sleep of the engine takes no real time and runs are repeatable.

#include <cstdint>

namespace ktv {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual uint64_t NowNs() = 0;
  virtual void SleepMs(uint32_t ms) = 0;
};

class SteadyClock final : public Clock {
 public:
  uint64_t NowNs() override;
  void SleepMs(uint32_t ms) override;
};

// Time moves only when someone sleeps or advances it. Not thread-safe by
// design: one test thread drives it.
class VirtualClock final : public Clock {
 public:
  uint64_t NowNs() override { return now_; }
  void SleepMs(uint32_t ms) override { now_ += uint64_t{ms} * 1'000'000u; }
  void AdvanceNs(uint64_t ns) { now_ += ns; }

 private:
  uint64_t now_ = 0;
};

}  // namespace ktv
