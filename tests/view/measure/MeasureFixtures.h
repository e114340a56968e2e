#pragma once

// Sources and signals shared by the measurement tests.

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "files/SampleSource.h"

namespace ktv::test {

// A recording read as a file is: through Read only, never in memory, from any thread.
class ReadOnlySamples final : public SampleSource {
 public:
  explicit ReadOnlySamples(const std::vector<double>& samples)
      : memory_(samples.data(), static_cast<int64_t>(samples.size())) {}
  int64_t count() const override { return memory_.count(); }
  bool Read(int64_t first, std::size_t n, double* out, FileError& error) const override {
    ++reads;
    samplesRead += static_cast<int64_t>(n);
    return memory_.Read(first, n, out, error);
  }
  // Counted from every thread that reads (the index builder reads on several).
  mutable std::atomic<int> reads{0};
  mutable std::atomic<int64_t> samplesRead{0};

 private:
  MemorySamples memory_;
};

// A file that fails every read from `failFrom` on, as one cut short while open does.
class FailingSamples final : public SampleSource {
 public:
  FailingSamples(const std::vector<double>& samples, int64_t failFrom)
      : memory_(samples.data(), static_cast<int64_t>(samples.size())), failFrom_(failFrom) {}
  int64_t count() const override { return memory_.count(); }
  bool Read(int64_t first, std::size_t n, double* out, FileError& error) const override {
    if (first + static_cast<int64_t>(n) > failFrom_) {
      error = {kFileReadError, 5, nullptr};
      return false;
    }
    return memory_.Read(first, n, out, error);
  }

 private:
  MemorySamples memory_;
  int64_t failFrom_;
};

inline std::vector<double> Sine(std::size_t n, double amplitude, double cyclesPerSample,
                                double offset = 0.0, double phase = 0.0) {
  std::vector<double> samples(n);
  for (std::size_t i = 0; i < n; ++i) {
    samples[i] =
        offset +
        amplitude *
            std::sin(2.0 * std::numbers::pi * cyclesPerSample * static_cast<double>(i) + phase);
  }
  return samples;
}

// Period samples a cycle, the first `high` of them at `top`, the rest at `base`.
inline std::vector<double> Square(std::size_t n, std::size_t period, std::size_t high, double base,
                                  double top, std::size_t shift = 0) {
  std::vector<double> samples(n);
  for (std::size_t i = 0; i < n; ++i) {
    samples[i] = (i + shift) % period < high ? top : base;
  }
  return samples;
}

// Deterministic noise, uniform in [-amplitude, amplitude): a fixed-seed linear congruence.
inline std::vector<double> Noise(std::size_t n, double amplitude, uint64_t seed = 1) {
  std::vector<double> samples(n);
  uint64_t state = seed;
  for (double& sample : samples) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    sample = amplitude * (static_cast<double>(state >> 11) / 4503599627370496.0 - 1.0);
  }
  return samples;
}

// printf("%.5f V") in the C locale, as a reference independent of our formatter.
inline std::string PrintfVolts(double volts) {
  char text[400];
  std::snprintf(text, sizeof text, "%.5f V", volts);
  return text;
}

}  // namespace ktv::test
