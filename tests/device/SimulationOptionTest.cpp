/*
 * Runs TakeSimulateOption over a table of argument lists. The option is removed from the arguments
 * and parsed into a setup, while the other arguments keep their order; a repeated option or a bad
 * setup text gives an error instead.
 */
#include "device/SimulationOption.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace ktv {
namespace {

using Args = std::vector<std::string>;
using Serials = std::vector<std::string>;

TEST(SimulationOption, TakesTheOptionOnceAndLeavesTheRest) {
  const struct {
    Args args;
    std::string error;  // empty: taken
    // Error rows leave this and the serials at their defaults, since neither is compared for them.
    // In the other rows, nullopt means the option was absent.
    Args rest = {};
    std::optional<Serials> serials = {};
  } cases[] = {
      {{"--count", "5"}, "", {"--count", "5"}, std::nullopt},
      {{"--simulate", "-o", "a.zdw"}, "", {"-o", "a.zdw"}, Serials{"1001"}},
      {{"-o", "a.zdw", "--simulate=serial=7;serial=8"}, "", {"-o", "a.zdw"}, Serials{"7", "8"}},
      // Neither a longer option nor anything after "--" is this option.
      {{"--simulated", "x"}, "", {"--simulated", "x"}, std::nullopt},
      {{"--", "--simulate"}, "", {"--", "--simulate"}, std::nullopt},
      {{"--simulate", "--", "--simulate=serial=9"},
       "",
       {"--", "--simulate=serial=9"},
       Serials{"1001"}},
      {{"--simulate", "--simulate"}, "--simulate given twice"},
      {{"--simulate=serial=7", "x", "--simulate"}, "--simulate given twice"},
      {{"--simulate=nonsense=1"}, "--simulate: unknown key 'nonsense'"},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const std::string& arg : c.args) {
      line += " " + arg;
    }
    SCOPED_TRACE(line);
    Args args = c.args;
    std::optional<SimulationSetup> setup;
    std::string error;
    // Stops the test on a wrong result, because the checks below depend on which kind of row this
    // is.
    ASSERT_EQ(TakeSimulateOption(args, setup, error), c.error.empty());
    EXPECT_EQ(error, c.error);
    if (!c.error.empty()) {
      continue;
    }
    EXPECT_EQ(args, c.rest);
    // Must be fatal: the comparison below dereferences the expected serials whenever a setup
    // exists.
    ASSERT_EQ(setup.has_value(), c.serials.has_value());
    if (setup) {
      Serials serials;
      for (const SimulatedInstrumentSetup& instrument : setup->instruments) {
        serials.push_back(instrument.serial);
      }
      EXPECT_EQ(serials, *c.serials);
    }
  }
}

}  // namespace
}  // namespace ktv
