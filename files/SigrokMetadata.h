#pragma once

// The "metadata" text of a sigrok session (an INI file): the sample rate and the channels of
// its first device.

#include <cstdint>
#include <string>
#include <vector>

namespace ktv {

struct SigrokMetadata {
  bool haveRate = false;
  uint64_t rateHz = 0;           // whole hertz; haveRate false for one that is not
  std::vector<uint32_t> analog;  // the channels' indices, N of "analogN=name"
  std::vector<std::string> analogNames;
  bool hasLogic = false;  // a capture file of logic channels
};

SigrokMetadata ParseSigrokMetadata(const std::string& text);

// "50000 Hz", "2.5 kHz", "1.234567 MHz", "44100" in whole hertz; false for any other text or
// a rate that is not whole.
bool ParseSigrokRate(const std::string& text, uint64_t& rateHz);

}  // namespace ktv
