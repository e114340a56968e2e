#pragma once

// The time the device link and the engine wait on. The program runs on the
// steady clock; tests and the scripted fake run on a virtual one, so every
// sleep of the engine takes no real time and runs are repeatable.

#include <atomic>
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

// Time that moves only by the sleeps, which return at once: a simulated instrument paced by
// it streams exactly as fast as the program reads (pace=max). Safe to share between threads.
class InstantClock final : public Clock {
 public:
  uint64_t NowNs() override { return now_.load(std::memory_order_relaxed); }
  void SleepMs(uint32_t ms) override {
    now_.fetch_add(uint64_t{ms} * 1'000'000u, std::memory_order_relaxed);
  }

 private:
  std::atomic<uint64_t> now_{0};
};

}  // namespace ktv
