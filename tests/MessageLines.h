#pragma once

// The two lines of a message the user is shown: the program's own text, then
// the cause in English.

#include <string>

namespace ktv::test {

inline std::string FirstLine(const std::string& message) {
  return message.substr(0, message.find('\n'));
}

// Empty when the message has no second line.
inline std::string CauseLine(const std::string& message) {
  const std::size_t end = message.find('\n');
  return end == std::string::npos ? std::string() : message.substr(end + 1);
}

}  // namespace ktv::test
