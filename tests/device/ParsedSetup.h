#pragma once

// A simulated setup from its text; a text that does not parse fails the test.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "device/backends/simulated/SimulationSetup.h"

namespace ktv::test {

inline SimulationSetup ParsedSetup(std::string_view text) {
  SimulationSetup setup;
  std::string error;
  EXPECT_TRUE(ParseSimulationSetup(text, setup, error)) << text << ": " << error;
  return setup;
}

}  // namespace ktv::test
