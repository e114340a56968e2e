#pragma once

// The bytes the stream received and the engine has not read yet, oldest
// first, in a ring of fixed size that never grows while streaming. Not
// thread-safe: the stream guards it.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ktv {

class ReceiveRing {
 public:
  explicit ReceiveRing(std::size_t capacity) : bytes_(capacity) {}

  std::size_t capacity() const { return bytes_.size(); }
  std::size_t fill() const { return fill_; }

  // Appends size bytes; false, taking none, when they do not fit.
  bool Put(const uint8_t* data, std::size_t size);
  // Moves up to size of the oldest bytes to out; gives how many.
  std::size_t Take(uint8_t* out, std::size_t size);
  void Clear() { head_ = fill_ = 0; }

 private:
  std::vector<uint8_t> bytes_;
  std::size_t head_ = 0;  // the oldest byte
  std::size_t fill_ = 0;
};

}  // namespace ktv
