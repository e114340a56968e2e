// WAV: mono IEEE float volts or integer PCM of a full scale, the header of WavHeader.h
// rewritten with the counts.
#include <bit>
#include <cmath>
#include <cstring>

#include "files/SampleWriterFormats.h"

namespace ktv {

namespace {

class WavSampleWriter final : public SampleWriter {
 public:
  WavSampleWriter(const RecordingInfo& info, const SampleFileOptions& options)
      : SampleWriter(info, options) {
    fields_.sampleRate = WholeSampleRate(info);
    fields_.bitsPerSample =
        options.wavBits == 64 || IsPcmBits(options.wavBits) ? options.wavBits : 32;
    RecordingInfo written = info;
    if (IsPcmBits(fields_.bitsPerSample)) {
      highest_ = (int64_t{1} << (fields_.bitsPerSample - 1)) - 1;
      codesPerVolt_ = static_cast<double>(highest_ + 1) / info.fullScaleVolts;
    } else {
      // Float samples are volts: a full scale would say nothing of them.
      written.fullScaleVolts = 0.0;
    }
    fields_.infoList = MakeInfoList(written, "ktv58 " KTV_VERSION);
  }

  SampleAlterations alterations() const override { return alterations_; }

 private:
  std::string Header(int64_t count) const override {
    const std::vector<uint8_t> bytes =
        EncodeWavHeader(fields_, count < 0 ? kStreamingSampleCount : static_cast<uint64_t>(count),
                        options_.rf64Threshold);
    return std::string(bytes.begin(), bytes.end());
  }
  bool HeaderHasCount() const override { return true; }
  std::size_t MaxSampleBytes() const override { return fields_.bitsPerSample / 8u; }
  std::size_t FixedSampleBytes() const override { return fields_.bitsPerSample / 8u; }

  bool HeaderForUnknownCount() const override { return true; }

  // The nearest code; beyond the full scale the end of the range, and a sample that is not
  // a number 0, each counted.
  int64_t Code(double volts) const {
    if (std::isnan(volts)) {
      ++alterations_.notNumbers;
      return 0;
    }
    const double scaled = volts * codesPerVolt_;
    if (!(scaled < static_cast<double>(highest_) + 0.5)) {
      ++alterations_.clipped;
      return highest_;
    }
    if (!(scaled >= -static_cast<double>(highest_ + 1) - 0.5)) {
      ++alterations_.clipped;
      return -(highest_ + 1);
    }
    return std::llround(scaled);
  }

  std::size_t Format(const double* samples, std::size_t count, int64_t, char* out) const override {
    auto* p = reinterpret_cast<unsigned char*>(out);
    if (IsPcmBits(fields_.bitsPerSample)) {
      const int bytes = fields_.bitsPerSample / 8;
      for (std::size_t i = 0; i < count; ++i, p += bytes) {
        const auto code = static_cast<uint32_t>(Code(samples[i]));
        for (int b = 0; b < bytes; ++b)
          p[b] = static_cast<unsigned char>(code >> (8 * b));
      }
    } else if (fields_.bitsPerSample == 64) {
      for (std::size_t i = 0; i < count; ++i, p += 8) {
        const uint64_t bits = std::bit_cast<uint64_t>(samples[i]);
        for (int b = 0; b < 8; ++b)
          p[b] = static_cast<unsigned char>(bits >> (8 * b));
      }
    } else {
      for (std::size_t i = 0; i < count; ++i, p += 4) {
        const uint32_t bits = std::bit_cast<uint32_t>(static_cast<float>(samples[i]));
        for (int b = 0; b < 4; ++b)
          p[b] = static_cast<unsigned char>(bits >> (8 * b));
      }
    }
    return count * (fields_.bitsPerSample / 8u);
  }

  WavHeaderFields fields_;
  int64_t highest_ = 0;  // the highest PCM code
  double codesPerVolt_ = 0.0;
  // Format runs on the writer's one thread; it counts what it had to change.
  mutable SampleAlterations alterations_;
};

}  // namespace

std::unique_ptr<SampleWriter> MakeWavSampleWriter(const RecordingInfo& info,
                                                  const SampleFileOptions& options) {
  return std::unique_ptr<SampleWriter>(new WavSampleWriter(info, options));
}

}  // namespace ktv
