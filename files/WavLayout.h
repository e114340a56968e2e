#pragma once

// Where the samples of a WAV file are and what they are, from its header: any writer's (ours,
// numpy/scipy-style, sox), RIFF or RF64, plain or extensible format, with or without fact and
// LIST chunks. What the window cannot show is refused with a line saying what the file is.

#include <cstdint>
#include <string>

#include "files/FileMessages.h"
#include "files/HeaderBytes.h"
#include "files/RecordingInfo.h"
#include "files/SampleEncoding.h"

namespace ktv {

struct WavLayout {
  SampleFormat format;
  uint16_t bits = 0;
  bool rf64 = false;
  uint64_t dataOffset = 0;  // of the first sample
  uint64_t dataBytes = 0;   // as the header counts them
  // The data size is the mark of a writer that streamed the file before it knew its length
  // (sox's, ours): the samples run to the end, however many there are.
  bool lengthUnknown = false;
};

// Whether the 12 bytes at the start of a file are those of a WAV file.
bool IsWavStart(const unsigned char* first12);

// Reads the header after its first 12 bytes (`first12`, already read) up to the data chunk's
// first sample. `length` is the file's, or kUnknownLength for a stream. The settings a
// LIST/INFO chunk carries go into `info`, with the clock from the sample rate. False with the
// format or read error.
bool ParseWavHeader(const unsigned char* first12, HeaderBytes& in, uint64_t length,
                    WavLayout& layout, RecordingInfo& info, FileError& error);

// "a WAV of 32-bit float samples at 50000 Hz" and the like.
std::string DescribeWav(const WavLayout& layout, const RecordingInfo& info);

}  // namespace ktv
