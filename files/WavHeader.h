#pragma once

// The WAV header of our recordings: mono IEEE float volts, 32 or 64 bits, or integer PCM of
// 16 or 24 bits scaled to a full scale (volts = code x full scale / 2^(bits - 1), the full
// scale in the comment), the settings in a LIST/INFO chunk. It has the same length whatever the
// counts, so it can be rewritten in place as the recording grows: a JUNK chunk right after "WAVE"
// holds the room that the ds64 chunk takes once the file passes the RIFF size limit and becomes
// RF64.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "files/RecordingInfo.h"
#include "files/UtcText.h"

namespace ktv {

// A RIFF size field holds at most this; past it the file is RF64.
inline constexpr uint64_t kRiffSizeLimit = 0xFFFFFFFFu;
// The data size of a WAV written as a stream before its length is known: the mark sox
// writes; readers take the samples there are, as many as they are.
inline constexpr uint32_t kWavStreamingDataSize = 0x7FFFF000u;
// The sample count to give EncodeWavHeader for such a stream.
inline constexpr uint64_t kStreamingSampleCount = UINT64_MAX;

struct WavHeaderFields {
  uint32_t sampleRate = 0;
  uint16_t bitsPerSample = 32;  // 32 or 64: IEEE float; 16 or 24: integer PCM
  std::string infoList;         // the whole LIST chunk, as MakeInfoList gives it
};

inline bool IsPcmBits(uint16_t bits) {
  return bits == 16 || bits == 24;
}

// The LIST/INFO chunk for a recording: software (ISFT), start time in UTC (ICRD) when known,
// and the settings as "key=value; ..." text in the comment (ICMT), with full_scale=V for
// integer samples.
std::string MakeInfoList(const RecordingInfo& info, const std::string& software);

// The settings back from an ICMT text of MakeInfoList; the keys it lacks stay as they are.
void ReadInfoComment(const std::string& comment, RecordingInfo& info);

// The settings of a LIST chunk's body from "INFO" on: the comment's, and the start time of an
// ICRD in our form.
void ReadInfoList(const std::string& list, RecordingInfo& info);

std::size_t WavHeaderSize(const WavHeaderFields& fields);

// The header for `sampleCount` samples. RIFF while the RIFF size (file length - 8) is at most
// `rf64Threshold`, RF64 above it; the threshold is kRiffSizeLimit except in tests. For
// kStreamingSampleCount, RIFF with the streaming data size.
std::vector<uint8_t> EncodeWavHeader(const WavHeaderFields& fields, uint64_t sampleCount,
                                     uint64_t rf64Threshold = kRiffSizeLimit);

}  // namespace ktv
