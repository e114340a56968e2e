#pragma once

// Listing by index, case by case: the status, the text, and not a byte
// written past the buffer the flags give the driver.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <span>

#include "device/Ftd2xx.h"

namespace ktv::test {

struct ListCase {
  uintptr_t index;
  uint32_t flags;
  FT_STATUS status;
  const char* text;  // null: the buffer is not looked at
};

inline void ExpectListing(Ftd2xx& ft, std::span<const ListCase> cases) {
  for (const ListCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "index " << c.index << ", flags " << c.flags);
    char buffer[80];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(ft.ListDevices(reinterpret_cast<void*>(c.index), buffer, c.flags), c.status);
    if (c.text != nullptr) {
      EXPECT_STREQ(buffer, c.text);
    }
    const size_t capacity =
        (c.flags & FT_OPEN_BY_DESCRIPTION) != 0 ? kListDescriptionBytes : kListSerialBytes;
    for (size_t i = capacity; i < sizeof buffer; ++i)
      ASSERT_EQ(buffer[i], '#') << "written past the buffer";
  }
}

}  // namespace ktv::test
