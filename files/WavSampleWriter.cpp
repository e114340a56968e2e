// WAV: mono IEEE float, the header of WavHeader.h rewritten with the counts.
#include <bit>
#include <cstring>

#include "files/SampleWriterFormats.h"

namespace ktv {

namespace {

class WavSampleWriter final : public SampleWriter {
 public:
  WavSampleWriter(const RecordingInfo& info, const SampleFileOptions& options)
      : SampleWriter(info, options) {
    fields_.sampleRate = WholeSampleRate(info);
    fields_.bitsPerSample = options.wavBits == 64 ? 64 : 32;
    fields_.infoList = MakeInfoList(info, "ktv58 " KTV_VERSION);
  }

 private:
  std::string Header(int64_t count) const override {
    const std::vector<uint8_t> bytes =
        EncodeWavHeader(fields_, static_cast<uint64_t>(count), options_.rf64Threshold);
    return std::string(bytes.begin(), bytes.end());
  }
  bool HeaderHasCount() const override { return true; }
  std::size_t MaxSampleBytes() const override { return fields_.bitsPerSample / 8u; }
  std::size_t FixedSampleBytes() const override { return fields_.bitsPerSample / 8u; }

  std::size_t Format(const double* samples, std::size_t count, int64_t, char* out) const override {
    auto* p = reinterpret_cast<unsigned char*>(out);
    if (fields_.bitsPerSample == 64) {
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
};

}  // namespace

std::unique_ptr<SampleWriter> MakeWavSampleWriter(const RecordingInfo& info,
                                                  const SampleFileOptions& options) {
  return std::unique_ptr<SampleWriter>(new WavSampleWriter(info, options));
}

}  // namespace ktv
