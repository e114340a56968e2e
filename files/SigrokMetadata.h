#pragma once

// The "metadata" text of a sigrok session (an INI file): the sample rate and the channels of
// its first device, and our own keys beside them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ktv {

// Ours in the first device's section, which sigrok's tools pass over: the instrument's serial
// and the recording's start (UtcText).
inline constexpr const char* kSigrokSerialKey = "ktv58 serial";
inline constexpr const char* kSigrokStartKey = "ktv58 start time";

struct SigrokMetadata {
  bool haveRate = false;
  uint64_t rateHz = 0;           // whole hertz; haveRate false for one that is not
  std::vector<uint32_t> analog;  // the channels' indices, N of "analogN=name"
  std::vector<std::string> analogNames;
  bool hasLogic = false;  // a capture file of logic channels
  std::string serial;     // empty when not there
  std::optional<int64_t> startUtcSeconds;
};

SigrokMetadata ParseSigrokMetadata(const std::string& text);

// A value as a key file (GLib's, which sigrok reads) holds it: backslash, line ends and tab
// escaped, and a space at either end, so that no text can add a line and every text comes
// back whole through ParseSigrokMetadata.
std::string EscapedSigrokValue(const std::string& text);

// "50000 Hz", "2.5 kHz", "1.234567 MHz", "44100" in whole hertz; false for any other text or
// a rate that is not whole.
bool ParseSigrokRate(const std::string& text, uint64_t& rateHz);

}  // namespace ktv
