#include "device/DriverBackend.h"

#include <gtest/gtest.h>

#include <string>

namespace ktv {
namespace {

TEST(DriverBackendTest, ASetupGivesItsSimulatedInstruments) {
  SimulationSetup setup;
  std::string error;
  ASSERT_TRUE(ParseSimulationSetup("serial=7;serial=8", setup, error)) << error;
  VirtualClock clock;
  const std::unique_ptr<Ftd2xx> backend = MakeDriverBackend(setup, clock, error);
  ASSERT_NE(backend, nullptr);
  uint32_t count = 0;
  ASSERT_EQ(backend->ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
  EXPECT_EQ(count, 2u);
  char serial[kListSerialBytes] = {};
  ASSERT_EQ(backend->ListDevices(reinterpret_cast<void*>(uintptr_t{1}), serial,
                                 FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER),
            FT_OK);
  EXPECT_STREQ(serial, "8");
}

// Without a setup, real USB: the library is loaded, or the user is told it is
// missing and, on a second line, the loader's reason.
TEST(DriverBackendTest, WithoutASetupLoadsLibFtdiOrSaysWhyNot) {
  SteadyClock clock;
  std::string error;
  EXPECT_NE(MakeDriverBackend(std::nullopt, clock, error), nullptr) << error;
  EXPECT_EQ(MakeDriverBackend(std::nullopt, clock, error, "/nonexistent/libftdi1.so.2"), nullptr);
  EXPECT_EQ(error.rfind(std::string(kDriverMissingMessage) + "\n", 0), 0u) << error;
  EXPECT_NE(error.find("/nonexistent/libftdi1.so.2"), std::string::npos) << error;
}

}  // namespace
}  // namespace ktv
