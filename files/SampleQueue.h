#pragma once

// The hand-over from the acquisition to the file writer: a fixed ring of samples, one
// producer and one consumer, no lock. A full ring is not waited on: the producer is told, so
// a disk that falls behind ends the recording instead of stalling the instrument.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace ktv {

class SampleQueue {
 public:
  // Room for at least `minimumCapacity` samples (rounded up to a power of two).
  explicit SampleQueue(std::size_t minimumCapacity);
  SampleQueue(const SampleQueue&) = delete;
  SampleQueue& operator=(const SampleQueue&) = delete;

  // Producer side. False when the ring is full; the sample is then not taken.
  bool Push(double volts) {
    const uint64_t tail = tail_.load(std::memory_order_relaxed);
    if (tail - headSeen_ > mask_) {
      headSeen_ = head_.load(std::memory_order_acquire);
      if (tail - headSeen_ > mask_) {
        return false;
      }
    }
    samples_[tail & mask_] = volts;
    // The consumer reads samples below tail_, so store first, then publish.
    tail_.store(tail + 1, std::memory_order_release);
    return true;
  }
  // No more samples will come.
  void Close() { closed_.store(true, std::memory_order_release); }

  // Consumer side: up to `max` samples in order; 0 when the ring is empty.
  std::size_t Pop(double* out, std::size_t max);
  // True once Close was called and every sample was popped.
  bool Drained() const {
    return closed_.load(std::memory_order_acquire) &&
           head_.load(std::memory_order_relaxed) == tail_.load(std::memory_order_acquire);
  }

  // Samples pushed so far; any thread may look.
  uint64_t pushed() const { return tail_.load(std::memory_order_relaxed); }
  std::size_t capacity() const { return mask_ + 1; }

 private:
  std::size_t mask_;
  std::unique_ptr<double[]> samples_;
  // Written by the producer only.
  std::atomic<uint64_t> tail_{0};
  uint64_t headSeen_ = 0;  // the producer's last look at head_
  // Written by the consumer only.
  std::atomic<uint64_t> head_{0};
  std::atomic<bool> closed_{false};
};

}  // namespace ktv
