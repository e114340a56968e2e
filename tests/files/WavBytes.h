#pragma once

// WAV files laid out by hand, field by field, as other programs write them: the reader is
// tested against the format, not against our own writer.

#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ktv::test {

inline std::string Le16(uint16_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8)};
}
inline std::string Le32(uint32_t v) {
  return Le16(static_cast<uint16_t>(v)) + Le16(static_cast<uint16_t>(v >> 16));
}
inline std::string Le64(uint64_t v) {
  return Le32(static_cast<uint32_t>(v)) + Le32(static_cast<uint32_t>(v >> 32));
}
inline std::string Chunk(const char* id, const std::string& body) {
  std::string chunk = std::string(id, 4) + Le32(static_cast<uint32_t>(body.size())) + body;
  if (body.size() % 2 != 0) {
    chunk.push_back('\0');
  }
  return chunk;
}

inline std::string Floats32(const std::vector<float>& values) {
  std::string bytes;
  for (float v : values) {
    bytes += Le32(std::bit_cast<uint32_t>(v));
  }
  return bytes;
}
inline std::string Floats64(const std::vector<double>& values) {
  std::string bytes;
  for (double v : values) {
    bytes += Le64(std::bit_cast<uint64_t>(v));
  }
  return bytes;
}
inline std::string Codes16(const std::vector<int32_t>& codes) {
  std::string bytes;
  for (int32_t c : codes) {
    bytes += Le16(static_cast<uint16_t>(c));
  }
  return bytes;
}
inline std::string Codes24(const std::vector<int32_t>& codes) {
  std::string bytes;
  for (int32_t c : codes) {
    bytes += Le32(static_cast<uint32_t>(c)).substr(0, 3);
  }
  return bytes;
}

struct WavFields {
  uint16_t tag = 3;  // the sub-format's with an extensible fmt chunk
  uint16_t channels = 1;
  uint32_t rate = 50000;
  uint16_t bits = 32;
  uint16_t fmtSize = 16;  // 16 (PCM-style), 18 (with cbSize) or 40 (extensible)
  bool fact = false;
  std::string before;  // whole chunks before fmt (a LIST, an odd-sized JUNK)
  std::string after;   // whole chunks between fmt and data
  std::string data;
  std::optional<uint32_t> dataSize;  // what the header claims, else the data's size

  std::string Bytes() const {
    const uint16_t bytesPerSample = static_cast<uint16_t>(channels * (bits / 8));
    std::string fmt = Le16(fmtSize == 40 ? 0xFFFE : tag) + Le16(channels) + Le32(rate) +
                      Le32(rate * bytesPerSample) + Le16(bytesPerSample) + Le16(bits);
    if (fmtSize >= 18) {
      fmt += Le16(static_cast<uint16_t>(fmtSize - 18));
    }
    if (fmtSize == 40) {
      fmt += Le16(bits) + Le32(channels == 1 ? 4 : 3) + Le16(tag) +
             std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    }
    std::string body = "WAVE" + before + Chunk("fmt ", fmt);
    if (fact) {
      body += Chunk("fact", Le32(static_cast<uint32_t>(data.size() / bytesPerSample)));
    }
    body += after + "data" + Le32(dataSize.value_or(static_cast<uint32_t>(data.size()))) + data;
    return "RIFF" + Le32(static_cast<uint32_t>(body.size())) + body;
  }
};

}  // namespace ktv::test
