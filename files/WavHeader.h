#pragma once

// The WAV header of our recordings: mono IEEE float, 32 or 64 bits, the settings in a
// LIST/INFO chunk. It has the same length whatever the counts, so it can be rewritten in
// place as the recording grows: a JUNK chunk right after "WAVE" holds the room that the
// ds64 chunk takes once the file passes the RIFF size limit and becomes RF64.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "files/RecordingInfo.h"

namespace ktv {

// A RIFF size field holds at most this; past it the file is RF64.
inline constexpr uint64_t kRiffSizeLimit = 0xFFFFFFFFu;

struct WavHeaderFields {
  uint32_t sampleRate = 0;
  uint16_t bitsPerSample = 32;  // 32 or 64
  std::string infoList;         // the whole LIST chunk, as MakeInfoList gives it
};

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
// `rf64Threshold`, RF64 above it; the threshold is kRiffSizeLimit except in tests.
std::vector<uint8_t> EncodeWavHeader(const WavHeaderFields& fields, uint64_t sampleCount,
                                     uint64_t rf64Threshold = kRiffSizeLimit);

}  // namespace ktv
