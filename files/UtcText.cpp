/*
 * Converts between seconds and the fixed 20-character UTC text, giving an empty text when the time
 * has no calendar form.
 */
#include "files/UtcText.h"

#include <cstdio>
#include <ctime>

namespace ktv {

std::string UtcText(int64_t seconds) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm utc{};
  char text[32] = "";
  if (::gmtime_r(&time, &utc) != nullptr) {
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  }
  return text;
}

bool ParseUtcText(const std::string& text, int64_t& seconds) {
  std::tm utc{};
  int used = 0;
  // The count of six leaves out %n, so `used` shows whether the closing Z matched too, and as the
  // last character.
  if (text.size() != 20 ||
      std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2dZ%n", &utc.tm_year, &utc.tm_mon,
                  &utc.tm_mday, &utc.tm_hour, &utc.tm_min, &utc.tm_sec, &used) != 6 ||
      used != 20) {
    return false;
  }
  utc.tm_year -= 1900;
  utc.tm_mon -= 1;
  seconds = static_cast<int64_t>(::timegm(&utc));
  return true;
}

}  // namespace ktv
