#pragma once

// The options of the output's format that record and export share: --time, --header and
// --line-ending for CSV, --bits for WAV, each refused for the other formats.

#include <map>
#include <string>

#include "cli/OptionParser.h"
#include "files/SampleWriter.h"

namespace ktv {

// False with a usage error's reason.
bool ReadFileOptions(const ParsedArgs& parsed, std::map<std::string, std::string>& values,
                     SampleFileKind kind, SampleFileOptions& options, std::string& error);

// The full scale of integer PCM for samples of at most `bound` volts in magnitude: bound
// falls on the highest code (2^(bits - 1) - 1), so rounding to the nearest code is never
// more than half a step off. A bound that is not positive and finite gives 1 V.
double PcmFullScale(double bound, uint16_t bits);

}  // namespace ktv
