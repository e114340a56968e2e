// CSV text: "%.5f\r\n" per sample as the window exports it, with an optional first column
// for the time and an optional header line.
#include <charconv>

#include "files/SampleWriterFormats.h"
#include "numtext/FixedFormat.h"
#include "numtext/SampleClock.h"

namespace ktv {

namespace {

// The longest time text: 19 digits of seconds, "." and 9 decimals.
constexpr std::size_t kTimeMaxLength = 19 + 1 + 9;
constexpr uint64_t kNsPerSecond = 1'000'000'000;

// Whole nanoseconds as exact decimal seconds without trailing zeros: "0", "0.00002", "1.5".
std::size_t AppendSeconds(char* out, unsigned __int128 ns) {
  // 1'500'000'000 ns splits into 1 second and a fraction of 500'000'000, which ends as "1.5".
  const auto seconds = static_cast<uint64_t>(ns / kNsPerSecond);
  auto fraction = static_cast<uint32_t>(ns % kNsPerSecond);
  char* p = std::to_chars(out, out + 20, seconds).ptr;
  if (fraction != 0) {
    char digits[9];
    // Filled from the right so that leading zeros survive: 20'000 ns gives 000020000, trimmed
    // below to 00002.
    for (int i = 8; i >= 0; --i) {
      digits[i] = static_cast<char>('0' + fraction % 10);
      fraction /= 10;
    }
    int last = 8;
    // Needs no lower bound: the fraction is not zero, so some digit stops it.
    while (digits[last] == '0') {
      --last;
    }
    *p++ = '.';
    for (int i = 0; i <= last; ++i) {
      *p++ = digits[i];
    }
  }
  return static_cast<std::size_t>(p - out);
}

// Turns samples into text lines. It keeps no state between calls: the layout comes from the
// options and the recording's clock, so Header and Format must choose the same columns.
class CsvSampleWriter final : public SampleWriter {
 public:
  using SampleWriter::SampleWriter;

 private:
  std::string Header(int64_t) const override {
    if (!options_.csvHeader) {
      return {};
    }
    const char* end = options_.csvCrLf ? "\r\n" : "\n";
    if (!options_.csvTime) {
      return std::string("volts") + end;
    }
    // An edge clock has no time to show, so the first column is the sample's number instead, as in
    // Format.
    return (info_.clock().isEdge() ? "sample,volts" : "time_s,volts") + std::string(end);
  }
  bool HeaderHasCount() const override { return false; }
  // The longest line: time, comma, value and CR LF. Format does not check for room, so `out` must
  // hold this many bytes for each sample.
  std::size_t MaxSampleBytes() const override { return kTimeMaxLength + 1 + kFixed5MaxLength + 2; }
  // Lines vary in length with the digits of the value and the time, so there is no fixed size to
  // give.
  std::size_t FixedSampleBytes() const override { return 0; }

  std::size_t Format(const double* samples, std::size_t count, int64_t first,
                     char* out) const override {
    char* p = out;
    const bool time = options_.csvTime;
    const bool crLf = options_.csvCrLf;
    const SampleClock clock = info_.clock();
    for (std::size_t i = 0; i < count; ++i) {
      if (time) {
        // Counted from the start of the recording, not of this call, so successive pieces continue
        // the column: with `first` 1000, the third sample is 1002.
        const auto index = static_cast<uint64_t>(first) + i;
        p += clock.isEdge() ? static_cast<std::size_t>(std::to_chars(p, p + 20, index).ptr - p)
                            : AppendSeconds(p, SampleClockExactNs(clock, index));
        *p++ = ',';
      }
      p += AppendFixed5(p, samples[i]);
      if (crLf) {
        *p++ = '\r';
      }
      *p++ = '\n';
    }
    // The bytes used, without a terminating zero.
    return static_cast<std::size_t>(p - out);
  }
};

}  // namespace

std::unique_ptr<SampleWriter> MakeCsvSampleWriter(const RecordingInfo& info,
                                                  const SampleFileOptions& options) {
  return std::unique_ptr<SampleWriter>(new CsvSampleWriter(info, options));
}

}  // namespace ktv
