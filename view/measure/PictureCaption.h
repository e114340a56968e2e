#pragma once

// The lines of the caption strip under an exported picture of the plot: the file, the
// cursor, B and the pair where B is shown, and what is measured between them (the
// selection's summary and timing, or the whole recording's without B), in the readouts'
// own texts.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "files/SampleSource.h"
#include "numtext/SampleClock.h"
#include "view/SampleIndex.h"

namespace ktv {

// count: the samples shown; a and b: cursor positions (0 ... count). False with the read
// error.
bool MakeCaptionLines(const std::string& fileName, const SampleSource& source,
                      const SampleIndex* index, const SampleClock& clock, int64_t count, int64_t a,
                      std::optional<int64_t> b, std::vector<std::string>& lines, FileError& error);

}  // namespace ktv
