/*
 * Inserts, finds and names markers in a vector sorted by position. The searches are binary and
 * rely on that order, which InsertMarker preserves; a position edited in place could break it. The
 * indexes returned are valid until the vector next changes.
 */
#include "view/measure/MarkerList.h"

#include <algorithm>
#include <set>

namespace ktv {

std::size_t InsertMarker(std::vector<Marker>& markers, Marker marker) {
  const auto at =
      std::upper_bound(markers.begin(), markers.end(), marker.position,
                       [](int64_t position, const Marker& m) { return position < m.position; });
  // Taken before the insert, which may reallocate and invalidate the iterator.
  const auto index = static_cast<std::size_t>(at - markers.begin());
  markers.insert(at, std::move(marker));
  return index;
}

std::optional<std::size_t> NextMarker(const std::vector<Marker>& markers, int64_t position) {
  // Strictly after, so stepping from a marker's own position moves on instead of finding it again.
  // Markers sharing that position are passed over together.
  const auto at = std::upper_bound(markers.begin(), markers.end(), position,
                                   [](int64_t p, const Marker& m) { return p < m.position; });
  if (at == markers.end()) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(at - markers.begin());
}

std::optional<std::size_t> PreviousMarker(const std::vector<Marker>& markers, int64_t position) {
  // The first marker not before the position; the one ahead of it is the answer.
  const auto at = std::lower_bound(markers.begin(), markers.end(), position,
                                   [](const Marker& m, int64_t p) { return m.position < p; });
  if (at == markers.begin()) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(at - markers.begin()) - 1;
}

std::string DefaultMarkerName(const std::vector<Marker>& markers) {
  std::set<std::string> names;
  for (const Marker& marker : markers) {
    names.insert(marker.name);
  }
  // Ends by names.size() + 1 at the latest. With M1 and M3 taken it gives M2, so gaps are filled
  // first.
  for (std::size_t n = 1;; ++n) {
    std::string name(1, 'M');
    name += std::to_string(n);
    if (names.count(name) == 0) {
      return name;
    }
  }
}

}  // namespace ktv
