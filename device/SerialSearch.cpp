#include "device/SerialSearch.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include "device/DeviceFailure.h"
#include "device/DeviceLink.h"
#include "device/DeviceStatus.h"

namespace ktv {
namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

// Text without digits, empty text included, gives 0, and " -12x" gives -12.
int32_t ReadSerialNumber(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && IsBlank(text[at])) {
    ++at;
  }
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    negative = text[at] == '-';
    ++at;
  }
  // The magnitude stops growing one past the int32 range, so it cannot overflow.
  constexpr int64_t kCap = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  int64_t magnitude = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    // Capping after each digit keeps the product near 2.1e10 at most, well inside 64 bits, however
    // long the text is.
    magnitude = std::min(kCap, magnitude * 10 + (text[at] - '0'));
  }
  const int64_t value = negative ? -magnitude : magnitude;
  // Only the positive side needs this: the cap negated is exactly the lowest int32 value.
  if (value > std::numeric_limits<int32_t>::max()) {
    return std::numeric_limits<int32_t>::max();
  }
  return static_cast<int32_t>(value);
}

namespace {

// A failed listing may already have seen an instrument it cannot open, which is
// likelier the cause of the user's trouble than the failure itself: its line stays.
bool ListingFailed(const Driver& driver, std::string failure, std::string& message) {
  // Asks about the last listing, so it must run before another one starts.
  for (const std::string& problem : UnopenableInstruments(driver))
    failure += "\n" + problem;
  message = std::move(failure);
  return false;
}

}  // namespace

bool ListSerialNumbers(const Driver& driver, std::vector<int32_t>& serials, std::string& message,
                       DeviceStatus* status) {
  serials.clear();
  std::array<SerialText, kMaxInstruments> texts{};
  int32_t count = 0;
  const DeviceStatus listed = ListInstruments(driver, texts, count);
  if (status != nullptr) {
    *status = listed;
  }
  if (listed != kDeviceOk) {
    return ListingFailed(driver, ListingFailureMessage(listed), message);
  }
  for (int32_t j = 0; j < count; ++j) {
    const int32_t serial = ReadSerialNumber(texts[j].data());
    if (serial == 0 || serial == std::numeric_limits<int32_t>::max() ||
        serial == std::numeric_limits<int32_t>::min()) {
      if (status != nullptr) {
        *status = FT_DEVICE_NOT_FOUND;
      }
      return ListingFailed(driver, UnreadableSerialMessage(texts[j].data()), message);
    }
    serials.push_back(serial);
  }
  return true;
}

std::vector<std::string> UnopenableInstruments(const Driver& driver) {
  std::vector<std::string> problems;
  for (const UnopenableDevice& device : driver.ft.UnopenableDevices()) {
    // Other devices that could not be opened are passed over.
    if (device.description == kInstrumentDescription)
      problems.push_back(device.problem);
  }
  return problems;
}

int32_t ListedIndexOf(const int32_t* serials, int32_t count, std::string_view serialText) {
  // The listing never holds a 0: it is what a text without digits reads as.
  const int32_t wanted = ReadSerialNumber(serialText);
  if (wanted == 0) {
    return -1;
  }
  for (int32_t i = 0; i < count; ++i) {
    if (serials[i] == wanted) {
      return i;
    }
  }
  return -1;
}

}  // namespace ktv
