#pragma once

// Our WAV, RF64 and sigrok files as programs nobody here wrote read them (sox, numpy through
// the Debian Python, sigrok-cli; tools/install-deps installs them), each compared with the
// samples our reader gives.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/files/ShellRun.h"

namespace ktv::test {

// The number after the colon of the line with this label; NaN without the label.
inline double ReportField(const std::string& text, const std::string& label) {
  const std::size_t at = text.find(label);
  return at == std::string::npos ? NAN : std::atof(text.c_str() + text.find(':', at) + 1);
}

// Whether a client runs here; where it does not, says so and its checks are left out.
inline bool ClientRuns(const std::string& check, const char* what, const TempFolder& folder) {
  if (RunShell(check, folder).code == 0) {
    return true;
  }
  std::printf("[   NOTE   ] %s is not installed (tools/install-deps): not checked with it\n", what);
  return false;
}

inline bool HaveSox(const TempFolder& folder) {
  return ClientRuns("sox --version", "sox", folder);
}
inline bool HaveNumpy(const TempFolder& folder) {
  return ClientRuns(std::string(kSystemPython) + " -c 'import numpy'", "python3-numpy", folder);
}
inline bool HaveSigrokCli(const TempFolder& folder) {
  return ClientRuns("sigrok-cli --version", "sigrok-cli", folder);
}

// sox --i and sox -n stat: the rate, the length, and the extremes within float rounding
// (sox clips floats to +-1).
inline void ExpectSoxReads(const std::string& path, double rate, const std::vector<double>& samples,
                           const TempFolder& folder) {
  const ShellRun info = RunShell("sox --i '" + path + "'", folder);
  ASSERT_EQ(info.code, 0) << info.err;
  EXPECT_EQ(ReportField(info.out, "Sample Rate"), rate);
  EXPECT_NE(info.out.find("= " + std::to_string(samples.size()) + " samples"), std::string::npos)
      << info.out;
  const ShellRun stat = RunShell("sox '" + path + "' -n stat", folder);
  ASSERT_EQ(stat.code, 0) << stat.err;
  EXPECT_EQ(ReportField(stat.err, "Samples read"), static_cast<double>(samples.size()));
  if (!samples.empty()) {
    const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
    EXPECT_NEAR(ReportField(stat.err, "Maximum amplitude"), std::clamp(*high, -1.0, 1.0), 2e-6);
    EXPECT_NEAR(ReportField(stat.err, "Minimum amplitude"), std::clamp(*low, -1.0, 1.0), 2e-6);
  }
}

// numpy on the data chunk (clients/read_wav.py), as a user's script reads float WAV files:
// the rate, the sample type, and every value equal to ours.
inline void ExpectNumpyReads(const std::string& path, int rate, const char* dtype,
                             const std::vector<double>& samples, const TempFolder& folder) {
  const std::string raw = folder.Path("expected.f64");
  std::ofstream(raw, std::ios::binary)
      .write(reinterpret_cast<const char*>(samples.data()),
             static_cast<std::streamsize>(samples.size() * sizeof(double)));
  const ShellRun run = RunShell(std::string(kSystemPython) + " -W error '" + KTV_CLIENT_SCRIPTS +
                                    "/read_wav.py' '" + path + "' '" + raw + "'",
                                folder);
  std::remove(raw.c_str());
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out,
            std::to_string(rate) + " " + dtype + " " + std::to_string(samples.size()) + " True\n");
}

// sigrok-cli --show on a session: the rate, the one analog channel, the sample count.
inline void ExpectSigrokShows(const std::string& session, int rate, std::size_t count,
                              const TempFolder& folder) {
  const ShellRun show = RunShell("sigrok-cli -i '" + session + "' --show", folder);
  ASSERT_EQ(show.code, 0) << show.err;
  EXPECT_EQ(show.err, "");
  EXPECT_NE(show.out.find("Samplerate: " + std::to_string(rate) + "\n"), std::string::npos)
      << show.out;
  EXPECT_NE(show.out.find("- V: analog"), std::string::npos) << show.out;
  // It counts no samples, rather than saying none, where there are none.
  const std::size_t counted = show.out.find("Analog sample count: " + std::to_string(count));
  EXPECT_EQ(counted != std::string::npos, count != 0) << show.out;
}

}  // namespace ktv::test
