/*
 * Builds the header that goes before a WAV file's samples and reads the recording's details back
 * from its INFO list. MakeInfoList puts the settings into one comment of "key=value" items, and
 * ReadInfoList with ReadInfoComment picks them out again, so a key changed on one side must change
 * on the other. EncodeWavHeader lays out the chunks in a fixed order, and WavHeaderSize must add
 * up to exactly the bytes it writes, because the RIFF size is computed from it.
 */
#include "files/WavHeader.h"

#include <charconv>
#include <cstring>

#include "files/LittleEndian.h"
#include "files/SettingsText.h"
#include "numtext/NumberFormat.h"

namespace ktv {

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatIeeeFloat = 3;
constexpr uint32_t kDs64Size = 28;  // RIFF size, data size, sample count, empty table
constexpr uint32_t kFmtSize = 18;   // with cbSize, as non-PCM formats have it
constexpr uint32_t kFactSize = 4;

// Collects the header byte by byte, lowest byte first whatever the machine's own order. Id takes
// exactly four characters and no terminator.
class Bytes {
 public:
  void Id(const char* id) { out_.insert(out_.end(), id, id + 4); }
  void U16(uint16_t v) {
    for (int i = 0; i < 2; ++i)
      out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i)
      out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void U64(uint64_t v) {
    for (int i = 0; i < 8; ++i)
      out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void Raw(const std::string& bytes) { out_.insert(out_.end(), bytes.begin(), bytes.end()); }
  std::vector<uint8_t>& bytes() { return out_; }

 private:
  std::vector<uint8_t> out_;
};

// A text subchunk: the text, its terminator, and a pad byte to an even length.
void AppendInfoText(std::string& list, const char* id, const std::string& text) {
  // The size counts the terminator but not the pad byte: "ab" gives size 3 and one pad byte, 12
  // bytes with the id and size. Even subchunks keep the whole list even.
  const uint32_t size = static_cast<uint32_t>(text.size() + 1);
  list.append(id, 4);
  for (int i = 0; i < 4; ++i)
    list.push_back(static_cast<char>(size >> (8 * i)));
  list += text;
  list.push_back('\0');
  if (size % 2 != 0)
    list.push_back('\0');
}

// True only if the entire text is a number, so "12 " and an empty value fail. The value may have
// been written even on false.
template <typename T>
bool ParseWhole(const std::string& text, T& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end && !text.empty();
}

}  // namespace

std::string MakeInfoList(const RecordingInfo& info, const std::string& software) {
  std::string comment = "clock=" + ClockText(info.clock()) +
                        "; clock_divider=" + std::to_string(info.clockDivider) +
                        "; trigger=" + TriggerText(info.triggerMode) +
                        "; trigger_mode=" + std::to_string(info.triggerMode) +
                        "; threshold=" + FormatShortest(info.triggerThreshold);
  if (!info.serial.empty()) {
    comment += "; serial=" + info.serial;
  }
  if (info.fullScaleVolts > 0.0) {
    comment += "; full_scale=" + FormatShortest(info.fullScaleVolts);
  }
  std::string list = "LIST";
  // Room for the size, filled in at the end, when the length is known; it leaves out the 8 bytes
  // of "LIST" and the size itself.
  list.append(4, '\0');
  list += "INFO";
  AppendInfoText(list, "ISFT", software);
  if (info.startUtcSeconds) {
    AppendInfoText(list, "ICRD", UtcText(*info.startUtcSeconds));
  }
  AppendInfoText(list, "ICMT", comment);
  const uint32_t size = static_cast<uint32_t>(list.size() - 8);
  for (int i = 0; i < 4; ++i)
    list[4 + i] = static_cast<char>(size >> (8 * i));
  return list;
}

// Unknown keys, items without '=' and values that do not parse are passed over, leaving those
// fields of `info` as they were. The readable "clock" and "trigger" items are among the unknown
// ones; their numeric partners carry the values.
void ReadInfoComment(const std::string& comment, RecordingInfo& info) {
  std::size_t start = 0;
  while (start < comment.size()) {
    std::size_t end = comment.find("; ", start);
    if (end == std::string::npos)
      end = comment.size();
    const std::string item = comment.substr(start, end - start);
    start = end + 2;
    const std::size_t equals = item.find('=');
    if (equals == std::string::npos)
      continue;
    const std::string key = item.substr(0, equals);
    const std::string value = item.substr(equals + 1);
    int32_t divider = 0;
    unsigned mode = 0;
    double number = 0.0;
    if (key == "clock_divider" && ParseWhole(value, divider)) {
      info.clockDivider = divider;
    } else if (key == "trigger_mode" && ParseWhole(value, mode) && mode <= 6) {
      info.triggerMode = static_cast<uint8_t>(mode);
    } else if (key == "threshold" && ParseWhole(value, number)) {
      info.triggerThreshold = number;
    } else if (key == "serial") {
      info.serial = value;
    } else if (key == "full_scale" && ParseWhole(value, number)) {
      info.fullScaleVolts = number;
    }
  }
}

void ReadInfoList(const std::string& list, RecordingInfo& info) {
  std::size_t at = 4;  // after "INFO"
  while (at + 8 <= list.size()) {
    const auto* p = reinterpret_cast<const unsigned char*>(list.data() + at);
    const uint32_t size = LittleU32(p + 4);
    // Compared with what is left after the 8-byte subchunk header, so a size running past the list
    // ends the reading; what was read before stays.
    if (size > list.size() - at - 8) {
      return;
    }
    // Texts end at their terminator; a writer may pad them with more.
    std::string text = list.substr(at + 8, size);
    text.resize(std::strlen(text.c_str()));
    int64_t seconds = 0;
    if (std::memcmp(p, "ICMT", 4) == 0) {
      ReadInfoComment(text, info);
    } else if (std::memcmp(p, "ICRD", 4) == 0 && ParseUtcText(text, seconds)) {
      info.startUtcSeconds = seconds;
    }
    // The pad byte after an odd size is not part of that size: 3 moves on by 8 + 3 + 1 = 12.
    at += 8 + size + (size & 1);
  }
}

std::size_t WavHeaderSize(const WavHeaderFields& fields) {
  // The fixed parts come to 94 bytes, with or without RF64, so headers for the same fields have
  // one length whatever the sample count.
  return 12 + (8 + kDs64Size) + (8 + kFmtSize) + (8 + kFactSize) + fields.infoList.size() + 8;
}

std::vector<uint8_t> EncodeWavHeader(const WavHeaderFields& fields, uint64_t sampleCount,
                                     uint64_t rf64Threshold) {
  const uint32_t bytesPerSample = fields.bitsPerSample / 8u;
  const bool streaming = sampleCount == kStreamingSampleCount;
  const uint64_t dataSize = streaming ? kWavStreamingDataSize : sampleCount * bytesPerSample;
  // The count is derived from the placeholder size, so that the fact chunk agrees with the data
  // chunk.
  if (streaming) {
    sampleCount = dataSize / bytesPerSample;
  }
  // The RIFF size leaves out its own first 8 bytes. With a 100-byte info list and 1000 four-byte
  // samples it is 194 - 8 + 4000 = 4186.
  const uint64_t riffSize = WavHeaderSize(fields) - 8 + dataSize;
  const bool rf64 = !streaming && riffSize > rf64Threshold;
  // In RF64 the 32-bit sizes are all ones, which sends the reader to the 64-bit ones in ds64.
  const auto field32 = [rf64](uint64_t value) {
    return rf64 ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
  };
  Bytes out;
  out.Id(rf64 ? "RF64" : "RIFF");
  out.U32(field32(riffSize));
  out.Id("WAVE");
  // Readers of plain RIFF skip JUNK; RF64 readers find ds64 first, as they require.
  out.Id(rf64 ? "ds64" : "JUNK");
  out.U32(kDs64Size);
  out.U64(rf64 ? riffSize : 0);
  out.U64(rf64 ? dataSize : 0);
  out.U64(rf64 ? sampleCount : 0);
  out.U32(0);
  out.Id("fmt ");
  out.U32(kFmtSize);
  out.U16(IsPcmBits(fields.bitsPerSample) ? kFormatPcm : kFormatIeeeFloat);
  // One channel, so the bytes per frame written below equal the bytes per sample.
  out.U16(1);
  out.U32(fields.sampleRate);
  out.U32(fields.sampleRate * bytesPerSample);
  out.U16(static_cast<uint16_t>(bytesPerSample));
  out.U16(fields.bitsPerSample);
  out.U16(0);
  out.Id("fact");
  out.U32(kFactSize);
  out.U32(field32(sampleCount));
  out.Raw(fields.infoList);
  out.Id("data");
  out.U32(field32(dataSize));
  // bytes() returns a reference, so without the move the vector would be copied.
  return std::move(out.bytes());
}

}  // namespace ktv
