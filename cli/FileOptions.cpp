/*
 * Moves the format options from the parsed command line into SampleFileOptions, refusing any that
 * do not fit the file kind, and works out the full scale for integer PCM. Line ending and bit
 * depth keep the caller's values when their options are absent.
 */
#include "cli/FileOptions.h"

#include <cmath>

#include "cli/OptionValues.h"
#include "files/SettingsText.h"
#include "files/WavHeader.h"

namespace ktv {

bool ReadFileOptions(const ParsedArgs& parsed, std::map<std::string, std::string>& values,
                     SampleFileKind kind, SampleFileOptions& options, std::string& error) {
  options.csvTime = parsed.flags.count("--time") != 0;
  options.csvHeader = parsed.flags.count("--header") != 0;
  const bool lineEnding = values.count("--line-ending") != 0;
  if ((options.csvTime || options.csvHeader || lineEnding) && kind != SampleFileKind::kCsv) {
    error = "--time, --header and --line-ending are for csv output";
    return false;
  }
  if (lineEnding) {
    const std::string& ending = values["--line-ending"];
    // Any letter case, as --format and the clock and trigger names.
    const bool crlf = SameIgnoringCase(ending, "crlf");
    if (!crlf && !SameIgnoringCase(ending, "lf")) {
      error = RefusedValue("--line-ending", ending, "crlf (the default) or lf, in any letter case");
      return false;
    }
    options.csvCrLf = crlf;
  }
  if (values.count("--bits") != 0) {
    const std::string& bits = values["--bits"];
    if (kind != SampleFileKind::kWav) {
      error = "--bits is for wav output";
      return false;
    }
    if (bits != "16" && bits != "24" && bits != "32" && bits != "64") {
      error = RefusedValue("--bits", bits,
                           "32 or 64 (float volts), or 16 or 24 (integer PCM of a full scale)");
      return false;
    }
    // Only the four texts checked above get here, so stoi cannot throw and the number fits 16
    // bits.
    options.wavBits = static_cast<uint16_t>(std::stoi(bits));
  }
  return true;
}

double PcmFullScale(double bound, uint16_t bits) {
  if (!(bound > 0.0 && std::isfinite(bound))) {
    bound = 1.0;
  }
  // Shifted in 64 bits, since 1 << 31 does not fit an int. For 16 bits and 1 V the highest code is
  // 32767 and the result 32768/32767 V, so one step is 1/32767 V and 1 V lands on 32767.
  const double highest = static_cast<double>((int64_t{1} << (bits - 1)) - 1);
  return bound * (highest + 1.0) / highest;
}

}  // namespace ktv
