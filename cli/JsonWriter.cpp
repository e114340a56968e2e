/*
 * Builds JSON as plain text. The free functions write single values and arrays; JsonObject's typed
 * methods convert their argument and pass it to Value, or to Null when an optional is empty. Value
 * alone appends to the body, so commas and key escaping are handled in one place. Text given to
 * Value or JsonArray is inserted unchecked and must already be valid JSON.
 */
#include "cli/JsonWriter.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace ktv {

namespace {

// The length of the UTF-8 sequence starting at `at`, or 0 when it is not one (overlong
// forms, surrogates and values past U+10FFFF included).
std::size_t Utf8Length(std::string_view text, std::size_t at) {
  // char may be signed, so bytes are compared as unsigned.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  uint32_t value = 0;
  // Leads C0 and C1 could only start overlong forms, and those above F4 only values past U+10FFFF,
  // so they give 0, as does a stray continuation byte.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07u;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is refused before its missing bytes are read.
  if (at + length > text.size()) {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0u) != 0x80u) {
      return 0;
    }
    // Each continuation byte adds six bits: E2 82 AC gives 2, then 0x82, then 0x20AC.
    value = value << 6 | (byte(at + i) & 0x3Fu);
  }
  // Refuses, for example, E0 80 80 as overlong and ED A0 80 as the surrogate D800.
  const bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
  const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
  return overlong || surrogate || value > 0x10FFFF ? 0 : length;
}

}  // namespace

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (std::size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    char escape[8];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else if (c >= 0x80) {
      const std::size_t length = Utf8Length(text, at);
      if (length == 0) {
        std::snprintf(escape, sizeof escape, "\\udc%02x", c);
        out += escape;
        ++at;
        continue;
      }
      out.append(text.substr(at, length));
      at += length;
      continue;
    } else {
      out += static_cast<char>(c);
    }
    ++at;
  }
  return out + "\"";
}

std::string JsonNumber(double value) {
  if (!std::isfinite(value)) {
    return "null";
  }
  // The shortest text of a double takes at most 24 characters. to_chars writes no terminating
  // zero, so the string is built from both ends.
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

std::string JsonInteger(int64_t value) {
  return std::to_string(value);
}

std::string JsonArray(const std::vector<std::string>& values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    out += (i == 0 ? "" : ",") + values[i];
  }
  return out + "]";
}

JsonObject& JsonObject::Value(std::string_view key, std::string_view json) {
  // An empty body marks the first pair, which gets no comma. A key added twice is written twice.
  if (!body_.empty()) {
    body_ += ',';
  }
  body_ += JsonString(key);
  body_ += ':';
  body_ += json;
  return *this;
}

JsonObject& JsonObject::Text(std::string_view key, std::string_view value) {
  return Value(key, JsonString(value));
}

JsonObject& JsonObject::Text(std::string_view key, const std::optional<std::string>& value) {
  return value ? Text(key, std::string_view(*value)) : Null(key);
}

JsonObject& JsonObject::Number(std::string_view key, double value) {
  return Value(key, JsonNumber(value));
}

JsonObject& JsonObject::Number(std::string_view key, const std::optional<double>& value) {
  return value ? Number(key, *value) : Null(key);
}

JsonObject& JsonObject::Integer(std::string_view key, int64_t value) {
  return Value(key, JsonInteger(value));
}

JsonObject& JsonObject::Integer(std::string_view key, const std::optional<int64_t>& value) {
  return value ? Integer(key, *value) : Null(key);
}

JsonObject& JsonObject::Bool(std::string_view key, bool value) {
  return Value(key, value ? "true" : "false");
}

JsonObject& JsonObject::Null(std::string_view key) {
  return Value(key, "null");
}

}  // namespace ktv
