#pragma once

// JSON for scripts, written the one way every command writes it: numbers are JSON numbers in
// SI units (volts, seconds, hertz), the shortest text that reads back as the same double; a
// value that does not exist and a NaN or an infinity (JSON has none) are null, with the
// value's text beside it where a command shows one. Texts are UTF-8; a byte that is not
// (a file name in another encoding) becomes the escape \udcXX of that byte, which Python
// reads back with os.fsencode. One object or array per line.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ktv {

// The text quoted and escaped.
std::string JsonString(std::string_view text);
// The shortest round-trip text of a finite value, "null" otherwise.
std::string JsonNumber(double value);
std::string JsonInteger(int64_t value);
// An array of JSON values, each already written.
std::string JsonArray(const std::vector<std::string>& values);

// {"key": value, ...} in the order added.
class JsonObject {
 public:
  JsonObject& Text(std::string_view key, std::string_view value);
  JsonObject& Text(std::string_view key, const char* value) {
    return Text(key, std::string_view(value));
  }
  JsonObject& Text(std::string_view key, const std::string& value) {
    return Text(key, std::string_view(value));
  }
  // null when absent.
  JsonObject& Text(std::string_view key, const std::optional<std::string>& value);
  JsonObject& Number(std::string_view key, double value);
  JsonObject& Number(std::string_view key, const std::optional<double>& value);
  JsonObject& Integer(std::string_view key, int64_t value);
  JsonObject& Integer(std::string_view key, const std::optional<int64_t>& value);
  JsonObject& Bool(std::string_view key, bool value);
  JsonObject& Null(std::string_view key);
  // A value already written: an object, an array.
  JsonObject& Value(std::string_view key, std::string_view json);

  std::string str() const { return "{" + body_ + "}"; }

 private:
  std::string body_;
};

}  // namespace ktv
