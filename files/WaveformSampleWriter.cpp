// The *.zdw waveform file written as it grows: the same bytes WriteWaveformFile gives for
// the same samples, the header's count rewritten at each checkpoint.
#include <bit>

#include "files/SampleWriterFormats.h"
#include "files/WaveformFile.h"

namespace ktv {

namespace {

class WaveformSampleWriter final : public SampleWriter {
 public:
  using SampleWriter::SampleWriter;

 private:
  std::string Header(int64_t count) const override {
    AcquisitionSettings settings;
    settings.clockDivider = WaveformDivider(info_);
    settings.sampleCount = static_cast<int32_t>(count);
    settings.triggerMode = info_.triggerMode;
    settings.triggerThreshold = info_.triggerThreshold;
    unsigned char bytes[kWaveformHeaderSize];
    EncodeWaveformHeader(settings, bytes);
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
  }
  bool HeaderHasCount() const override { return true; }
  // The reader refuses 0 samples and more than the store holds.
  bool ValidWith(int64_t count) const override { return count >= 1 && count <= kMaxSamples; }
  std::size_t MaxSampleBytes() const override { return 8; }
  std::size_t FixedSampleBytes() const override { return 8; }

  std::size_t Format(const double* samples, std::size_t count, int64_t, char* out) const override {
    auto* p = reinterpret_cast<unsigned char*>(out);
    for (std::size_t i = 0; i < count; ++i, p += 8) {
      const uint64_t bits = std::bit_cast<uint64_t>(samples[i]);
      for (int b = 0; b < 8; ++b)
        p[b] = static_cast<unsigned char>(bits >> (8 * b));
    }
    return count * 8;
  }
};

}  // namespace

std::unique_ptr<SampleWriter> MakeWaveformSampleWriter(const RecordingInfo& info,
                                                       const SampleFileOptions& options) {
  return std::unique_ptr<SampleWriter>(new WaveformSampleWriter(info, options));
}

}  // namespace ktv
