// `ktv58 record` through the real libftdi1 over our libusb with an emulated
// FT232R, its virtual time following the clock the tool waits by.

#include <gtest/gtest.h>

#include <string>

#include "CliFixture.h"
#include "FakeUsbBus.h"

namespace ktv {
namespace {

// A chip that stops answering ends the recording as a communication failure
// that says so, never as an unplug. (When, depends on the load: the count kept
// is the engine's to test.)
TEST(UsbRecord, AChipThatStopsAnsweringIsToldAsSuch) {
  test::FakeUsbBus bus{KTV_FAKE_LIBUSB};
  const int ktv = bus.Add("KTV-58", "1001");
  test::TempFolder folder;
  const std::string path = folder.Path("r.csv");
  bus.Ctl("realtime", 0, 1);
  // Past the open (60 ms), into the stream.
  bus.Ctl("mute", ktv, 1, std::to_string(bus.NowNs() + 300'000'000).c_str());
  const test::ToolRun run =
      test::RunTool({"record", "--clock", "50kHz", "--count", "1000000", "-o", path});
  bus.Ctl("realtime", 0, 0);
  EXPECT_EQ(run.code, 1) << run.err;
  EXPECT_NE(run.err.find(
                "通信エラーが発生しました\nrecording: the instrument stopped answering on USB; "),
            std::string::npos)
      << run.err;
}

}  // namespace
}  // namespace ktv
