#pragma once

// The JSON that measure writes: numbers as the shortest text that reads back as the same
// double, null for a value that does not exist or is not finite, texts escaped.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ktv {

inline std::string JsonString(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (byte < 0x20) {
      static constexpr char kHex[] = "0123456789abcdef";
      quoted += "\\u00";
      quoted += kHex[byte >> 4];
      quoted += kHex[byte & 15];
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

inline std::string JsonNumber(double value) {
  if (!std::isfinite(value)) {
    return "null";
  }
  char buffer[32];
  return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

class JsonObject {
 public:
  JsonObject& Text(std::string_view key, std::string_view value) {
    return Value(key, JsonString(value));
  }
  JsonObject& Number(std::string_view key, const std::optional<double>& value) {
    return Value(key, value ? JsonNumber(*value) : "null");
  }
  JsonObject& Integer(std::string_view key, const std::optional<int64_t>& value) {
    return Value(key, value ? std::to_string(*value) : "null");
  }
  JsonObject& Value(std::string_view key, std::string_view json) {
    body_ += (body_.empty() ? "" : ", ") + JsonString(key) + ": " + std::string(json);
    return *this;
  }
  std::string str() const { return "{" + body_ + "}"; }

 private:
  std::string body_;
};

}  // namespace ktv
