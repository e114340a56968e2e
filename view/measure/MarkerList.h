#pragma once

// The markers of the recording on screen as the marker list uses them: kept in the order
// of their positions, stepped through from the cursor, named by default M1, M2, ...

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "files/MarkerFile.h"

namespace ktv {

// Puts the marker after those at or before its position; gives its index.
std::size_t InsertMarker(std::vector<Marker>& markers, Marker marker);

// The first marker after the position, or the last before it; none at the list's end.
std::optional<std::size_t> NextMarker(const std::vector<Marker>& markers, int64_t position);
std::optional<std::size_t> PreviousMarker(const std::vector<Marker>& markers, int64_t position);

// "M" and the smallest number no marker is named with.
std::string DefaultMarkerName(const std::vector<Marker>& markers);

}  // namespace ktv
