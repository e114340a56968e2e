/*
 * Reads the metadata text of a sigrok session line by line, and escapes values so that they
 * survive being written to one. The parser tracks which section it is in and takes keys only from
 * the first device's section, handing each value to the rate, index, time or unescaping helper.
 * One escape table serves both directions, so writing and reading cannot drift apart. Lines and
 * keys it does not know are passed over, without failing the whole text.
 */
#include "files/SigrokMetadata.h"

#include <charconv>

#include "files/UtcText.h"

namespace ktv {

namespace {

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) {
    return {};
  }
  // One character outside the set was found, so the search from the end finds one too and the
  // length is at least 1. The CR in the set also removes the rest of a CR LF line end.
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

bool ParseIndex(const std::string& text, uint32_t& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // An overflowing number sets ec, and ptr == end refuses trailing text: "12" is an index, "12x"
  // is not.
  return ec == std::errc() && ptr == end && !text.empty();
}

// The escapes of a key file: the escaped character, then what it stands for.
constexpr char kEscapes[][2] = {{'\\', '\\'}, {'n', '\n'}, {'r', '\r'}, {'t', '\t'}, {'s', ' '}};

// EscapedSigrokValue's text back; an escape a key file does not know is kept as it stands.
std::string Unescaped(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char* known = nullptr;
    for (const auto& escape : kEscapes) {
      if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == escape[0]) {
        known = escape;
      }
    }
    out += known != nullptr ? known[1] : text[i];
    // The escaped character is skipped so that it cannot begin another escape: two backslashes and
    // an n give one backslash and an n, not a backslash and a line end.
    i += known != nullptr ? 1 : 0;
  }
  return out;
}

}  // namespace

bool ParseSigrokRate(const std::string& text, uint64_t& rateHz) {
  std::size_t at = 0;
  const auto digits = [&](uint64_t& value, int& count) {
    value = 0;
    count = 0;
    // Nineteen digits always fit in a uint64_t. A twentieth is left unread and then fails the
    // check on the rest of the text.
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && count < 19) {
      value = value * 10 + static_cast<uint64_t>(text[at++] - '0');
      ++count;
    }
  };
  uint64_t whole = 0;
  uint64_t fraction = 0;
  int wholeDigits = 0;
  int fractionDigits = 0;
  digits(whole, wholeDigits);
  if (wholeDigits == 0) {
    return false;
  }
  if (at < text.size() && text[at] == '.') {
    ++at;
    digits(fraction, fractionDigits);
  }
  while (at < text.size() && text[at] == ' ') {
    ++at;
  }
  int exponent = 0;
  if (at < text.size()) {
    switch (text[at]) {
      case 'k':
      case 'K':
        exponent = 3;
        break;
      case 'm':
      case 'M':
        exponent = 6;
        break;
      case 'g':
      case 'G':
        exponent = 9;
        break;
      default:
        break;
    }
    at += exponent != 0 ? 1 : 0;
  }
  const std::string rest = text.substr(at);
  if (!rest.empty() && rest != "Hz" && rest != "hz" && rest != "HZ") {
    return false;
  }
  // The fraction may have no more digits than the unit's power of ten. "44100.0 Hz" loses its zero
  // and passes; "1.2345 kHz" would need half a hertz and fails.
  if (fractionDigits > exponent) {
    // Digits below one hertz: a whole rate only if they are zeros.
    for (; fractionDigits > exponent; --fractionDigits) {
      if (fraction % 10 != 0) {
        return false;
      }
      fraction /= 10;
    }
  }
  uint64_t scale = 1;
  for (int i = 0; i < exponent; ++i) {
    scale *= 10;
  }
  uint64_t fractionScale = 1;
  for (int i = 0; i < exponent - fractionDigits; ++i) {
    fractionScale *= 10;
  }
  // For "2.5 kHz", whole 2 times 1000 plus fraction 5 times 100 gives 2500. The sum is made in 128
  // bits because 19 digits times 10^9 overflow 64; only the result must fit. rateHz is written on
  // success alone.
  unsigned __int128 value = static_cast<unsigned __int128>(whole) * scale +
                            static_cast<unsigned __int128>(fraction) * fractionScale;
  if (value > UINT64_MAX) {
    return false;
  }
  rateHz = static_cast<uint64_t>(value);
  return true;
}

std::string EscapedSigrokValue(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Spaces are escaped only at the ends, where Trimmed would otherwise drop them on reading;
    // inner spaces stay as they are.
    const bool end = i == 0 || i + 1 == text.size();
    const char* escape = nullptr;
    for (const auto& known : kEscapes) {
      if (text[i] == known[1] && (text[i] != ' ' || end)) {
        escape = known;
      }
    }
    if (escape != nullptr) {
      out += '\\';
      out += escape[0];
    } else {
      out += text[i];
    }
  }
  return out;
}

SigrokMetadata ParseSigrokMetadata(const std::string& text) {
  SigrokMetadata metadata;
  std::string section;
  bool firstDevice = false;
  bool deviceSeen = false;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      end = text.size();
    }
    const std::string line = Trimmed(text.substr(start, end - start));
    start = end + 1;
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      section = line.substr(1, line.size() - 2);
      // Only the first device's channels are read.
      firstDevice = !deviceSeen && section.rfind("device ", 0) == 0;
      // Once set, deviceSeen stays set, so a second device section makes firstDevice false and its
      // keys are ignored.
      deviceSeen = deviceSeen || firstDevice;
      continue;
    }
    const std::size_t equals = line.find('=');
    if (!firstDevice || equals == std::string::npos) {
      continue;
    }
    // The split is at the first equals sign, so a value may hold more of them.
    const std::string key = Trimmed(line.substr(0, equals));
    const std::string value = Trimmed(line.substr(equals + 1));
    uint32_t index = 0;
    if (key == "samplerate") {
      metadata.haveRate = ParseSigrokRate(value, metadata.rateHz);
    } else if (key == kSigrokSerialKey) {
      metadata.serial = Unescaped(value);
    } else if (key == kSigrokStartKey) {
      int64_t seconds = 0;
      if (ParseUtcText(value, seconds)) {
        metadata.startUtcSeconds = seconds;
      }
    } else if (key == "capturefile") {
      metadata.hasLogic = true;
    } else if (key.rfind("analog", 0) == 0 && ParseIndex(key.substr(6), index)) {
      // The index and the name are added together, which keeps the two vectors the same length and
      // in the same order.
      metadata.analog.push_back(index);
      metadata.analogNames.push_back(value);
    }
  }
  return metadata;
}

}  // namespace ktv
