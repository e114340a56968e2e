#pragma once

// The power |X_k|^2 of the transform of n real points (n a power of two), every transform in
// it KISS FFT's. KISS's own transform of a million points spends most of its time waiting on
// memory, so a long one is taken in two passes of short ones (the four-step split): n2
// columns of n1 real points each, a twiddle, then n1 / 2 + 1 rows of n2 complex points.
// Both passes fit the cache and share out over threads; every bin is the same arithmetic
// whichever thread takes it, so the result does not depend on the number of threads.

#include <cstddef>
#include <memory>

namespace ktv {

class PowerTransform {
 public:
  PowerTransform();
  PowerTransform(const PowerTransform&) = delete;
  PowerTransform& operator=(const PowerTransform&) = delete;
  ~PowerTransform();

  // Ready for n points (a power of two, at least 16) on up to `threads` threads (0: as many
  // as n is worth on this machine). False without the memory; then size() is 0.
  bool Prepare(std::size_t n, unsigned threads = 0);
  std::size_t size() const;
  unsigned threads() const;

  // Adds |X_k|^2 of the n points of input to power[k], k = 0 .. n / 2.
  void AddPower(const float* input, double* power);

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// The threads a transform of n points is worth: one for every 2^17 points, at most eight
// and at most the machine's cores.
unsigned TransformThreads(std::size_t n);

}  // namespace ktv
