#pragma once

// Named markers at sample positions, kept in a small text file beside the recording
// ("run.wav" -> "run.wav.markers"), so the recording itself is never rewritten. The file:
//
//   ktv58-markers 1                      the first line, exactly
//   POSITION<TAB>NAME                    one line per marker, in the order of positions
//
// POSITION is a sample index of the recording in decimal digits; NAME is UTF-8 text of at
// least one character with no control character (no tab, no line break). Every line ends
// with LF. A file that breaks any of this, or names a position beyond the recording, is
// refused whole with the line and what is wrong; nothing of it is used.

#include <cstdint>
#include <string>
#include <vector>

namespace ktv {

struct Marker {
  int64_t position = 0;
  std::string name;

  bool operator==(const Marker&) const = default;
};

inline constexpr const char* kMarkersHeader = "ktv58-markers 1";

// The markers file of a recording: its path with ".markers" after it.
std::string MarkersPathOf(const std::string& recordingPath);

// Whether a name can be kept: UTF-8, not empty, without control characters.
bool IsMarkerName(const std::string& name);

// The markers of a recording of sampleCount samples, sorted by position (markers at one
// position in the file's order). A missing file is no markers. False with the message
// (the program's text, then a line naming the file, the line and the fault).
bool ReadMarkers(const std::string& path, int64_t sampleCount, std::vector<Marker>& markers,
                 std::string& message);

// Replaces the file with these markers, complete or not at all; no markers removes it.
// False with the message.
bool WriteMarkers(const std::string& path, const std::vector<Marker>& markers,
                  std::string& message);

}  // namespace ktv
