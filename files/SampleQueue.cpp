#include "files/SampleQueue.h"

#include <algorithm>
#include <cstring>

namespace ktv {

namespace {

std::size_t PowerOfTwoAtLeast(std::size_t n) {
  std::size_t capacity = 1;
  while (capacity < n) {
    capacity <<= 1;
  }
  return capacity;
}

}  // namespace

SampleQueue::SampleQueue(std::size_t minimumCapacity)
    : mask_(PowerOfTwoAtLeast(std::max<std::size_t>(minimumCapacity, 2)) - 1),
      samples_(new double[mask_ + 1]) {}

std::size_t SampleQueue::Pop(double* out, std::size_t max) {
  const uint64_t head = head_.load(std::memory_order_relaxed);
  const uint64_t available = tail_.load(std::memory_order_acquire) - head;
  std::size_t take = static_cast<std::size_t>(std::min<uint64_t>(available, max));
  const std::size_t start = static_cast<std::size_t>(head & mask_);
  // At most two pieces: up to the end of the ring, then from its start.
  const std::size_t first = std::min(take, mask_ + 1 - start);
  std::memcpy(out, &samples_[start], first * sizeof(double));
  std::memcpy(out + first, &samples_[0], (take - first) * sizeof(double));
  // The producer may reuse these slots once head_ passes them.
  head_.store(head + take, std::memory_order_release);
  return take;
}

}  // namespace ktv
