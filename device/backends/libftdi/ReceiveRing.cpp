/*
 * Copies bytes in and out of a fixed ring in up to two straight runs, one up to the end of the
 * storage and one from its start.
 */
#include "device/backends/libftdi/ReceiveRing.h"

#include <algorithm>
#include <cstring>

namespace ktv {

bool ReceiveRing::Put(const uint8_t* data, std::size_t size) {
  if (size > bytes_.size() - fill_)
    return false;
  // With 10 bytes of storage, head_ 7 and fill_ 2, a Put of 4 copies 1 byte at 9, then 3 bytes at
  // 0.
  std::size_t tail = (head_ + fill_) % bytes_.size();
  for (std::size_t done = 0; done < size;) {
    const std::size_t run = std::min(size - done, bytes_.size() - tail);
    std::memcpy(bytes_.data() + tail, data + done, run);
    done += run;
    tail = (tail + run) % bytes_.size();
  }
  fill_ += size;
  return true;
}

std::size_t ReceiveRing::Take(uint8_t* out, std::size_t size) {
  const std::size_t take = std::min(size, fill_);
  for (std::size_t done = 0; done < take;) {
    const std::size_t run = std::min(take - done, bytes_.size() - head_);
    std::memcpy(out + done, bytes_.data() + head_, run);
    done += run;
    head_ = (head_ + run) % bytes_.size();
  }
  fill_ -= take;
  return take;
}

}  // namespace ktv
