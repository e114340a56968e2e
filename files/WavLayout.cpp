/*
 * Recognises a WAV by its first 12 bytes, then walks its chunks in file order and stops at the
 * data chunk. The fmt and ds64 values met on the way wait in locals and the LIST settings in
 * `info`; AcceptData turns them into the sample encoding and scale once the data chunk is reached.
 * What counts must therefore stand before the data chunk, as nothing after it is read. Failures
 * fill `error` and return false.
 */
#include "files/WavLayout.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "files/LittleEndian.h"
#include "files/WavHeader.h"
#include "numtext/NumberFormat.h"

namespace ktv {

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatIeeeFloat = 3;
// The fmt chunk then names its real tag in the sub-format GUID.
constexpr uint16_t kFormatExtensible = 0xFFFE;
// The LIST chunk is read whole only up to this size; a larger one is skipped.
constexpr uint32_t kMaxListBytes = 1 << 16;
// Of a ds64 or fmt chunk only the fields read: whatever size it claims, no more is held.
constexpr uint32_t kMostFormatBytes = 64;
// An extensible format's sub-format GUID after its first two bytes, which are the format tag
// (KSDATAFORMAT_SUBTYPE_PCM and _IEEE_FLOAT share it).
constexpr unsigned char kSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                              0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

constexpr const char* kShortChunk = "a chunk ends before its size";

// What the window opens, after what the file is.
constexpr const char* kNoChannel = "a WAV of no channel: the window opens one-channel recordings";
constexpr const char* kTwoChannels = "a two-channel WAV: the window opens one-channel recordings";
constexpr const char* kManyChannels =
    "a WAV of more than two channels: the window opens one-channel recordings";
constexpr const char* kFloatBits =
    "a float WAV of neither 32 nor 64 bits: the window opens those, and integer PCM of 16 or "
    "24 bits with a stored full scale";
constexpr const char* kPcmBits =
    "an integer PCM WAV of neither 16 nor 24 bits: the window opens those with a stored full "
    "scale, and float WAVs of 32 or 64 bits";
constexpr const char* kEncoded =
    "a WAV of compressed or encoded samples: the window opens float and integer PCM samples";
constexpr const char* kNoFullScale =
    "an integer PCM WAV without a stored full scale: its volts are unknown";
constexpr const char* kBadFullScale =
    "an integer PCM WAV whose stored full scale is not a positive number: its volts are unknown";

// The byte rate and block align that a fmt chunk also holds are not kept: the checks here do
// without them.
struct FormatChunk {
  uint16_t tag = 0;  // the sub-format's for an extensible one; 0 for one not known
  uint16_t channels = 0;
  uint32_t rate = 0;
  uint16_t bits = 0;
};

bool Fail(FileError& error, const FileError& failure) {
  error = failure;
  return false;
}

bool Malformed(FileError& error, const char* detail) {
  return Fail(error, {kFileFormatError, 0, detail});
}

// Takes errno as it stands, so nothing that could change it may run between the failed read and
// this call.
bool ReadFailed(FileError& error) {
  return Fail(error, {kFileReadError, errno});
}

// Needs 16 readable bytes at `p`, and 40 when `size` is 40 or more. `size` is what the chunk
// claims; the caller holds at most 64 bytes of it, which covers the GUID.
FormatChunk ReadFormatChunk(const unsigned char* p, uint32_t size) {
  FormatChunk format;
  format.tag = LittleU16(p);
  format.channels = LittleU16(p + 2);
  format.rate = LittleU32(p + 4);
  format.bits = LittleU16(p + 14);
  if (format.tag == kFormatExtensible) {
    // The GUID fills bytes 24 to 39: two for the real tag, then the fixed tail. A short chunk or
    // another tail gives tag 0, which FormatRefusal turns down as encoded samples.
    const bool known = size >= 40 && std::memcmp(p + 26, kSubFormatTail, 14) == 0;
    format.tag = known ? LittleU16(p + 24) : 0;
  }
  return format;
}

// Null when the window can show these samples; else what the file is.
const char* FormatRefusal(const FormatChunk& format) {
  // Channels are judged first, so a stereo file of compressed samples is refused for its channels.
  if (format.channels != 1) {
    return format.channels == 0 ? kNoChannel : format.channels == 2 ? kTwoChannels : kManyChannels;
  }
  if (format.tag == kFormatIeeeFloat) {
    return format.bits == 32 || format.bits == 64 ? nullptr : kFloatBits;
  }
  if (format.tag == kFormatPcm) {
    return format.bits == 16 || format.bits == 24 ? nullptr : kPcmBits;
  }
  return kEncoded;
}

// Only for a format that FormatRefusal passed: PCM that is not 16 bits is taken for 24, and float
// that is not 32 for 64.
SampleEncoding EncodingOf(const FormatChunk& format) {
  if (format.tag == kFormatPcm) {
    return format.bits == 16 ? SampleEncoding::kInt16 : SampleEncoding::kInt24;
  }
  return format.bits == 32 ? SampleEncoding::kFloat32 : SampleEncoding::kFloat64;
}

// The data chunk reached: what its samples are, in volts.
bool AcceptData(const FormatChunk& format, WavLayout& layout, RecordingInfo& info,
                FileError& error) {
  layout.bits = format.bits;
  layout.format.encoding = EncodingOf(format);
  if (format.tag == kFormatPcm) {
    const double fullScale = info.fullScaleVolts;
    // Zero stands for no full scale stored. NaN passes this test and is caught by the next one.
    if (fullScale == 0.0) {
      return Malformed(error, kNoFullScale);
    }
    if (!std::isfinite(fullScale) || fullScale < 0.0) {
      return Malformed(error, kBadFullScale);
    }
    // 16 bits with a full scale of 10 V give 10 / 2^15, about 0.000305 V per code.
    layout.format.voltsPerCode = std::ldexp(fullScale, -(format.bits - 1));
  } else {
    // Float samples are volts already; a full scale said nothing about them.
    info.fullScaleVolts = 0.0;
  }
  SetClockFromRate(format.rate, info);
  return true;
}

}  // namespace

bool IsWavStart(const unsigned char* first12) {
  // Bytes 4 to 7, the RIFF size, are not looked at, so a streamed file with a placeholder there is
  // still recognised.
  return (std::memcmp(first12, "RIFF", 4) == 0 || std::memcmp(first12, "RF64", 4) == 0) &&
         std::memcmp(first12 + 8, "WAVE", 4) == 0;
}

// `first12` must have passed IsWavStart, since whatever is not RF64 is read as RIFF here. `layout`
// is reset at once and `info` filled chunk by chunk, so after a failure both may hold partial
// values.
bool ParseWavHeader(const unsigned char* first12, HeaderBytes& in, uint64_t length,
                    WavLayout& layout, RecordingInfo& info, FileError& error) {
  layout = WavLayout{};
  layout.rf64 = std::memcmp(first12, "RF64", 4) == 0;
  uint64_t at = 12;
  uint64_t ds64Data = 0;
  bool haveDs64 = false;
  bool haveFormat = false;
  FormatChunk format;
  while (length == kUnknownLength || at + 8 <= length) {
    unsigned char chunk[8];
    const long got = in.ReadAt(at, chunk, sizeof chunk);
    if (got < 0) {
      return ReadFailed(error);
    }
    // A stream has no length to stop the loop, so its end shows as a short read here.
    if (got < 8) {
      break;
    }
    const uint32_t size = LittleU32(chunk + 4);
    at += 8;
    if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) {
        return Malformed(error, "its data chunk comes before its fmt chunk");
      }
      if (layout.rf64 && !haveDs64) {
        return Malformed(error, "it is an RF64 WAV without its ds64 chunk");
      }
      layout.dataOffset = at;
      // In a file with a ds64 chunk, 0xFFFFFFFF refers to the 64-bit size there; any other value
      // is taken as it is. The size is not compared with the file's length here.
      layout.dataBytes = size == 0xFFFFFFFFu && haveDs64 ? ds64Data : size;
      layout.lengthUnknown = !layout.rf64 && size == kWavStreamingDataSize;
      return AcceptData(format, layout, info, error);
    }
    const bool list = std::memcmp(chunk, "LIST", 4) == 0;
    if (std::memcmp(chunk, "ds64", 4) == 0 || std::memcmp(chunk, "fmt ", 4) == 0 ||
        (list && size <= kMaxListBytes)) {
      // The loop condition keeps `at` within `length`, so the subtraction cannot wrap.
      if (length != kUnknownLength && size > length - at) {
        return Malformed(error, kShortChunk);
      }
      const uint32_t kept = list ? size : std::min(size, kMostFormatBytes);
      std::string body(kept, '\0');
      const long read = in.ReadAt(at, body.data(), kept);
      if (read < 0) {
        return ReadFailed(error);
      }
      if (read != static_cast<long>(kept)) {
        return Malformed(error, kShortChunk);
      }
      const auto* p = reinterpret_cast<const unsigned char*>(body.data());
      // Only ds64, fmt and LIST bodies get here, so the first letter tells them apart. A ds64
      // chunk under 24 bytes is passed over, and an RF64 file with no other is refused at its data
      // chunk.
      if (chunk[0] == 'd' && size >= 24) {
        ds64Data = LittleU64(p + 8);
        haveDs64 = true;
      } else if (chunk[0] == 'f') {
        if (size < 16) {
          return Malformed(error, "its fmt chunk is shorter than 16 bytes");
        }
        format = ReadFormatChunk(p, size);
        if (const char* refusal = FormatRefusal(format)) {
          return Malformed(error, refusal);
        }
        if (format.rate == 0) {
          return Malformed(error, "its sample rate is 0");
        }
        haveFormat = true;
      } else if (list && body.compare(0, 4, "INFO") == 0) {
        ReadInfoList(body, info);
      }
    }
    at += size + (size & 1);
  }
  return Malformed(error, "it has no data chunk");
}

// Meant for a layout and info that ParseWavHeader filled with success; the rate comes from the
// clock settings in `info`, not from the layout.
std::string DescribeWav(const WavLayout& layout, const RecordingInfo& info) {
  const bool integer = layout.format.encoding == SampleEncoding::kInt16 ||
                       layout.format.encoding == SampleEncoding::kInt24;
  std::string text = std::string(layout.rf64 ? "an RF64 WAV" : "a WAV") + " of " +
                     FormatInt(layout.bits) + (integer ? "-bit integer" : "-bit float") +
                     " samples at " + FormatInt(WholeSampleRate(info)) + " Hz";
  if (integer) {
    text += ", full scale " + FormatShortest(info.fullScaleVolts) + " V";
  }
  return text;
}

}  // namespace ktv
