/*
 * Runs a table of command lines through ParseViewerOptions and checks either the parsed options or
 * the exact error text. Each row is parsed into fresh options, and Serials reduces the simulation
 * setup to a list of serials that can be compared with the row. Rows with an error text must be
 * refused, and their other columns are not looked at.
 */
#include "app/ViewerOptions.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace ktv {
namespace {

// Serials of the simulated instruments; none without --simulate.
std::optional<std::vector<std::string>> Serials(const ViewerOptions& options) {
  // No simulation and a simulation without instruments stay distinct: nullopt here, an empty list
  // below.
  if (!options.simulation) {
    return std::nullopt;
  }
  std::vector<std::string> serials;
  for (const SimulatedInstrumentSetup& instrument : options.simulation->instruments) {
    serials.push_back(instrument.serial);
  }
  return serials;
}

using Serial = std::vector<std::string>;

TEST(ViewerOptions, TheCommandLineTable) {
  const struct {
    std::vector<std::string> args;
    // Also decides the expected return value: an empty text means the parser must return true.
    std::string error;  // empty: accepted
    std::string file = {};
    std::optional<Serial> serials = {};
    bool help = false;
    bool version = false;
  } cases[] = {
      {{}, "", "", std::nullopt},
      {{"run.zdw"}, "", "run.zdw", std::nullopt},
      {{"run.zdw", "--simulate"}, "", "run.zdw", Serial{"1001"}},
      {{"--simulate=serial=7;serial=8", "run.zdw"}, "", "run.zdw", Serial{"7", "8"}},
      {{"--simulate="}, "", "", Serial{"1001"}},
      {{"--", "-odd name.zdw"}, "", "-odd name.zdw", std::nullopt},
      {{"-"}, "", "-", std::nullopt},
      // After "--" nothing is an option.
      {{"--simulate", "--", "--help"}, "", "--help", Serial{"1001"}},
      {{"--", "--simulate"}, "", "--simulate", std::nullopt},
      {{"--help"}, "", "", std::nullopt, true},
      {{"-h", "a.zdw", "b.zdw"}, "", "", std::nullopt, true},
      {{"--version"}, "", "", std::nullopt, false, true},
      {{"--frame", "--version", "--help"}, "", "", std::nullopt, false, true},
      {{"--simulate", "--simulate"}, "--simulate given twice"},
      {{"--simulate=serial=7", "--simulate=serial=8"}, "--simulate given twice"},
      {{"--simulate=seed"}, "--simulate: bad item 'seed': expected KEY=VALUE"},
      {{"--simulates"}, "unknown argument: --simulates"},
      {{"a.zdw", "b.zdw"}, "only one file can be opened: b.zdw"},
      {{"-x.zdw"}, "unknown argument: -x.zdw"},
      {{"-platform", "offscreen"}, "unknown argument: -platform"},
      {{""}, "empty file name"},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const std::string& arg : c.args) {
      // The quotes keep an empty argument visible: {""} traces as '' while {} traces as nothing.
      line += " '" + arg + "'";
    }
    SCOPED_TRACE(line);
    ViewerOptions options;
    std::string error;
    // A mismatch here ends the whole test, so later rows are not run; the EXPECT checks below let
    // the loop go on.
    ASSERT_EQ(ParseViewerOptions(c.args, options, error), c.error.empty());
    EXPECT_EQ(error, c.error);
    if (c.error.empty()) {
      EXPECT_EQ(options.file, c.file);
      EXPECT_EQ(Serials(options), c.serials);
      EXPECT_EQ(options.help, c.help);
      EXPECT_EQ(options.version, c.version);
    }
  }
}

}  // namespace
}  // namespace ktv
