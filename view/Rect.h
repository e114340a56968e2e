#pragma once

#include <cstdint>

namespace ktv {

// A pixel rectangle in client coordinates. Whether right and bottom are the
// last painted pixel or one past it is said by each use.
struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;

  friend bool operator==(const Rect&, const Rect&) = default;
};

struct Point {
  int32_t x = 0;
  int32_t y = 0;

  friend bool operator==(const Point&, const Point&) = default;
};

}  // namespace ktv
