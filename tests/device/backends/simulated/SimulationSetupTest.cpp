/*
 * Checks the text form of a simulated instrument setup: what the parser makes of good text, what
 * it refuses and why, and that the help names the keys. Semicolons separate instruments, commas
 * the keys of one instrument, and plus signs the components of a signal. Tests of accepted text
 * mostly go through Parse, which turns a refusal into a test failure; the test of bad text calls
 * the parser directly, as it needs the false result, the message and the output it must not touch.
 * The tests share no state.
 */
#include "device/backends/simulated/SimulationSetup.h"

#include <gtest/gtest.h>

namespace ktv {
namespace {

using Kind = SignalComponent::Kind;

// ASSERT macros cannot be used in a function that returns a value, so a refused text is recorded
// as a failure and the setup is returned all the same. A caller must not take a filled instrument
// list for granted.
SimulationSetup Parse(std::string_view text) {
  SimulationSetup setup;
  std::string error;
  EXPECT_TRUE(ParseSimulationSetup(text, setup, error)) << text << ": " << error;
  return setup;
}

TEST(SimulationSetup, EmptyTextIsTheDefaultInstrument) {
  const SimulationSetup setup = Parse("");
  // Stops the test here if the list is empty, as the reference below would then point at nothing.
  ASSERT_EQ(setup.instruments.size(), 1u);
  const SimulatedInstrumentSetup& i = setup.instruments[0];
  EXPECT_EQ(i.serial, "1001");
  EXPECT_EQ(i.description, "KTV-58");
  EXPECT_FALSE(i.counter);
  ASSERT_EQ(i.signal.size(), 2u);
  EXPECT_EQ(i.signal[0].kind, Kind::Sine);
  EXPECT_DOUBLE_EQ(i.signal[0].amplitude, 5.0);
  EXPECT_DOUBLE_EQ(i.signal[0].frequency, 50.0);
  EXPECT_EQ(i.signal[1].kind, Kind::Noise);
  // The noise is only bounded, between 0 and 0.1, so its default can be tuned without changing
  // this test.
  EXPECT_GT(i.signal[1].amplitude, 0.0);
  EXPECT_LT(i.signal[1].amplitude, 0.1);
  EXPECT_EQ(i.flag.kind, FlagSignal::Kind::Square);
  EXPECT_DOUBLE_EQ(i.flag.frequency, 1000.0);
  // The five faults share one expression: a failure says that one of them is on, not which.
  EXPECT_FALSE(i.unplugAfterFrames || i.stallAfterFrames || i.shortReadAfterFrames ||
               i.eepromFailFromWord || i.openFails);

  const SimulationSetup byFunction = DefaultSimulationSetup();
  ASSERT_EQ(byFunction.instruments.size(), 1u);
  EXPECT_EQ(byFunction.instruments[0].serial, "1001");
  EXPECT_EQ(byFunction.instruments[0].signal.size(), 2u);
}

TEST(SimulationSetup, CounterWordAndKey) {
  for (const char* text : {"counter", "signal=counter", "serial=1001,counter"}) {
    const SimulationSetup setup = Parse(text);
    ASSERT_EQ(setup.instruments.size(), 1u) << text;
    EXPECT_TRUE(setup.instruments[0].counter) << text;
    EXPECT_EQ(setup.instruments[0].serial, "1001") << text;
  }
}

TEST(SimulationSetup, FullInstrumentsAndFaults) {
  // The literals join into one text of three instruments: the first ends after unplug=20000, the
  // second after pace=max, and the third is just flag=1,pace=real.
  const SimulationSetup setup = Parse(
      "serial=7,signal=sine:5V:50Hz+noise:20mV+triangle:1V:2.5kHz:-1.5V+dc:250mV+square:2V:1Hz,"
      "flag=square:2kHz,seed=42,unplug=20000;"
      "description=FT232R USB UART,stall=10,short=5,eeprom=fail:40,open=fail,pace=max;flag=1,"
      "pace=real");
  ASSERT_EQ(setup.instruments.size(), 3u);
  const SimulatedInstrumentSetup& a = setup.instruments[0];
  EXPECT_EQ(a.serial, "7");
  ASSERT_EQ(a.signal.size(), 5u);
  // Units are scaled to volts and hertz: 20mV is 20 / 1000 = 0.02, and 2.5kHz below is 2500.
  EXPECT_DOUBLE_EQ(a.signal[1].amplitude, 0.02);
  EXPECT_EQ(a.signal[2].kind, Kind::Triangle);
  EXPECT_DOUBLE_EQ(a.signal[2].frequency, 2500.0);
  EXPECT_DOUBLE_EQ(a.signal[2].offset, -1.5);
  EXPECT_EQ(a.signal[3].kind, Kind::Dc);
  // A dc component keeps its voltage as the amplitude, not as the offset.
  EXPECT_DOUBLE_EQ(a.signal[3].amplitude, 0.25);
  EXPECT_EQ(a.signal[4].kind, Kind::Square);
  EXPECT_DOUBLE_EQ(a.flag.frequency, 2000.0);
  EXPECT_EQ(a.seed, 42u);
  EXPECT_EQ(a.unplugAfterFrames, 20000u);
  EXPECT_FALSE(a.paceMax);

  // The default serial counts places, not unnamed instruments: the first one chose 7, yet this one
  // is still 1002.
  const SimulatedInstrumentSetup& b = setup.instruments[1];
  EXPECT_EQ(b.serial, "1002");  // by position
  EXPECT_EQ(b.description, "FT232R USB UART");
  EXPECT_EQ(b.stallAfterFrames, 10u);
  EXPECT_EQ(b.shortReadAfterFrames, 5u);
  EXPECT_EQ(b.eepromFailFromWord, 40u);
  EXPECT_TRUE(b.openFails);
  EXPECT_TRUE(b.paceMax);

  EXPECT_EQ(setup.instruments[2].serial, "1003");
  EXPECT_EQ(setup.instruments[2].flag.kind, FlagSignal::Kind::High);
  EXPECT_FALSE(setup.instruments[2].paceMax);
  // Without a word number the failure starts at word 0, so 0 is a real setting and not "no fault".
  EXPECT_EQ(Parse("eeprom=fail").instruments[0].eepromFailFromWord, 0u);
}

TEST(SimulationSetup, BadInputIsRefusedWithAReasonAndLeavesTheSetup) {
  struct Case {
    const char* text;
    // Only a part of the message, so the wording around it may change.
    const char* reason;
  };
  const Case cases[] = {
      {"serial", "KEY=VALUE"},
      {"colour=red", "unknown key 'colour'"},
      {"signal=sine:5:50Hz", "amplitude"},
      {"signal=sine:5V:50", "frequency"},
      {"signal=sine:5V:0Hz", "frequency"},
      {"signal=sine:5V", "AMPLITUDE:FREQUENCY"},
      {"signal=sine:5V:50Hz:1V:2V", "AMPLITUDE:FREQUENCY"},
      {"signal=sine:5V:50Hz:1", "offset"},
      {"signal=saw:1V:1Hz", "unknown kind"},
      {"signal=dc:1V:2V", "one voltage"},
      {"signal=noise:-1V", "negative"},
      {"signal=sine:5V:50Hz+", "unknown kind"},
      {"signal=", "unknown kind"},
      {"signal=sine:nanV:50Hz", "amplitude"},
      {"flag=square", "flag"},
      {"flag=2", "flag"},
      {"counter,flag=0", "counter"},
      {"unplug=-1", "frames"},
      {"stall=1e3", "frames"},
      {"short=", "frames"},
      {"seed=x", "unsigned"},
      {"eeprom=broken", "fail"},
      {"eeprom=fail:", "fail"},
      {"open=maybe", "fail"},
      {"pace=fast", "max"},
      {"pace=", "max"},
      {"serial=", "printable"},
      {"serial=123456789012345678901234567890123", "printable"},
      {"serial=12\t3", "printable"},
  };
  for (const Case& c : cases) {
    SimulationSetup setup = DefaultSimulationSetup();
    // A value that no case contains: a parser that wrote its result before it met the error, say
    // after the good first key of "counter,flag=0", would overwrite it.
    setup.instruments[0].serial = "untouched";
    std::string error;
    EXPECT_FALSE(ParseSimulationSetup(c.text, setup, error)) << c.text;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << " gave: " << error;
    EXPECT_EQ(setup.instruments[0].serial, "untouched") << c.text;
  }
}

// As the help says, an empty instrument is the default one in its place.
TEST(SimulationSetup, AnEmptyInstrumentIsTheDefaultOne) {
  // The number of instruments is the number of semicolons plus one, so ";" gives two. In
  // "serial=7;;serial=9" the empty one is in second place and gets 1002.
  const struct {
    const char* text;
    std::vector<std::string> serials;
  } cases[] = {{"", {"1001"}},
               {";", {"1001", "1002"}},
               {"serial=7;;serial=9", {"7", "1002", "9"}},
               {";;counter", {"1001", "1002", "1003"}}};
  for (const auto& c : cases) {
    SimulationSetup setup;
    std::string error;
    ASSERT_TRUE(ParseSimulationSetup(c.text, setup, error)) << c.text << ": " << error;
    std::vector<std::string> serials;
    for (const SimulatedInstrumentSetup& instrument : setup.instruments) {
      serials.push_back(instrument.serial);
    }
    EXPECT_EQ(serials, c.serials) << c.text;
  }
}

TEST(SimulationSetup, HelpNamesEveryKey) {
  const std::string_view help = SimulationSetupHelp();
  // This list is kept by hand, so a new key is covered only once it is added here.
  for (const char* key : {"serial=", "description=", "signal=", "counter", "flag=", "seed=",
                          "unplug=", "stall=", "short=", "eeprom=fail", "open=fail", "pace=max"}) {
    EXPECT_NE(help.find(key), std::string_view::npos) << key;
  }
}

}  // namespace
}  // namespace ktv
