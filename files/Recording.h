#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace ktv {

inline constexpr int32_t kMaxSamples = 1'000'000;

// The settings of the recording held in the SampleStore (or being made).
struct AcquisitionSettings {
  bool hasData = false;
  int32_t clockDivider = 1;  // >= 1: divider of 50 kHz; -1 Edge-On; -2 Edge-Off
  int32_t sampleCount = 10000;
  uint8_t triggerMode = 0;  // 0 none, 1..6 as the trigger list index + 1
  double triggerThreshold = 0.0;
};

// 1,000,000 samples in volts, allocated once; a recording never allocates.
class SampleStore {
 public:
  SampleStore() : samples_(new double[kMaxSamples]()) {}
  SampleStore(const SampleStore&) = delete;
  SampleStore& operator=(const SampleStore&) = delete;

  static constexpr std::size_t capacity() { return kMaxSamples; }
  double* data() { return samples_.get(); }
  const double* data() const { return samples_.get(); }
  double& operator[](std::size_t i) { return samples_[i]; }
  double operator[](std::size_t i) const { return samples_[i]; }
  void swap(SampleStore& other) noexcept { samples_.swap(other.samples_); }

 private:
  std::unique_ptr<double[]> samples_;
};

}  // namespace ktv
