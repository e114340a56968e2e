// The values the tool takes, as a new user finds them: every command's --help lists every
// value with an example, a refused value names the accepted ones, names match in any
// letter case, volts carry their unit, and nothing is chosen silently.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "cli/OptionValues.h"
#include "files/SettingsText.h"
#include "files/WaveformFile.h"
#include "tests/cli/CliFixture.h"
#include "tests/cli/ToolRunner.h"

namespace ktv {
namespace {

using test::Quoted;
using test::RunKtv;
using test::ShellRun;

// The rows fix the grammar at its borders. The unit may be V or mV with the V in either case, but
// a capital M is refused, so 1MV cannot pass for one millivolt. An exponent takes a minus sign or
// none: 2.5E2mV is 0.25 V while 1e+3mV is refused. A value too small to hold becomes 0.0 and is
// accepted; one far too large is refused.
TEST(ParseVoltsText, TheThresholdsSyntaxWithOrWithoutAUnit) {
  const struct {
    const char* text;
    bool ok;
    double volts;
  } cases[] = {
      {"1", true, 1.0},
      {"1V", true, 1.0},
      {"1v", true, 1.0},
      {"-250mV", true, -0.25},
      {"-250mv", true, -0.25},
      {"0.1mV", true, 0.0001},
      {"1.5e-3V", true, 0.0015},
      {"2.5E2mV", true, 0.25},
      {"15.00000", true, 15.0},
      {"-.5V", true, -0.5},
      {"3e-400mV", true, 0.0},
      {"V", false, 0},
      {"mV", false, 0},
      {"1MV", false, 0},
      {"1 V", false, 0},
      {"1,5V", false, 0},
      {"1VV", false, 0},
      {"1kV", false, 0},
      {"1e+3mV", false, 0},
      {"1e99999999999mV", false, 0},
      {"", false, 0},
  };
  for (const auto& c : cases) {
    // 42.0 is no row's answer, so a parse that reports success without writing its result fails
    // the comparison below.
    double volts = 42.0;
    EXPECT_EQ(ParseVoltsText(c.text, volts), c.ok) << c.text;
    if (c.ok) {
      // One rounding, as the threshold field's own text gives.
      EXPECT_EQ(volts, c.volts) << c.text;
    }
  }
}

class ToolValues : public test::CliFixture {
 protected:
  // Arguments travel as one string, not a list, so tests pass file names through Quoted before
  // joining them in.
  ShellRun Run(const std::string& arguments) { return RunKtv(arguments, folder()); }
};

// Each command's --help names every value its options take and shows examples, and every
// help ends with the exit statuses.
TEST_F(ToolValues, HelpListsEveryValue) {
  // The clock and trigger names come from the item functions themselves, so an item added there is
  // demanded from the help without a change here.
  std::vector<std::string> clocks;
  for (int i = 0; i < kClockItemCount; ++i) {
    clocks.push_back(ClockItemText(i));
  }
  std::vector<std::string> triggers;
  for (int i = 0; i < kTriggerItemCount; ++i) {
    triggers.push_back(TriggerItemText(i));
  }
  // The spaces around the digits keep a 0, 1 or 2 inside some longer number from satisfying the
  // search.
  const std::vector<std::string> statuses = {"  0 ",   "  1 ",   "  2 ",   "129, 130, 143",
                                             "SIGHUP", "SIGINT", "SIGTERM"};
  const std::vector<std::string> formats = {"csv", "wav", "zdw", "--format"};
  std::vector<std::string> record = {"--count",     "--duration", "--trigger-timeout",
                                     "--threshold", "1V",         "-250mV",
                                     "90s",         "2m",         "1h30m",
                                     "1.5h",        "250ms",      "PCM",
                                     "crlf",        "lf",         "--json",
                                     "--serial",    "--simulate", "--sync-interval"};
  record.insert(record.end(), clocks.begin(), clocks.end());
  record.insert(record.end(), triggers.begin(), triggers.end());
  record.insert(record.end(), formats.begin(), formats.end());
  // sr is asked of export only; record answers a refused format with csv, wav, zdw, as
  // ARefusedValueNamesTheAcceptedOnes shows.
  std::vector<std::string> exportValues = {"sr",   "--bits", "PCM",    "full_scale=V",
                                           "crlf", "lf",     "- reads"};
  exportValues.insert(exportValues.end(), formats.begin(), formats.end());
  const struct {
    const char* command;
    std::vector<std::string> values;
  } cases[] = {
      {"record", record},
      {"export", exportValues},
      {"info", {"--json", "sample_rate_hz", "texts", "- reads"}},
      {"list", {"--json", "--simulate"}},
      {"calibration", {"--serial", "--json", "--simulate"}},
      {"render", {"--zoom", "--cursor", "--size", "png", "svg", "pdf", "--caption"}},
      {"doctor", {"ok", "problem"}},
      {"measure", {"--from", "--to", "1.5s", "250ms", "--json"}},
      {"spectrum",
       {"--window", "rectangular", "hann", "flattop", "blackman-harris", "--points", ".png",
        ".svg"}},
  };
  for (const auto& c : cases) {
    for (const char* help : {"--help", "-h"}) {
      SCOPED_TRACE(std::string(c.command) + " " + help);
      const ShellRun run = Run(std::string(c.command) + " " + help);
      EXPECT_EQ(run.code, 0);
      EXPECT_EQ(run.err, "");
      EXPECT_TRUE(run.out.starts_with("usage: ktv58 " + std::string(c.command))) << run.out;
      EXPECT_NE(run.out.find("\nexample"), std::string::npos) << run.out;
      for (const std::string& value : c.values) {
        EXPECT_NE(run.out.find(value), std::string::npos) << value << " missing from\n" << run.out;
      }
      for (const std::string& status : statuses) {
        EXPECT_NE(run.out.find(status), std::string::npos) << status;
      }
      // Walks the text line by line: at is the start of a line and end its newline, so end - at is
      // the length without the newline. Only the first line starts at 0, which is how the usage
      // line is left out. A line of 80 bytes passes and one of 81 fails.
      std::size_t longest = 0;
      for (std::size_t at = 0; at < run.out.size();) {
        const std::size_t end = run.out.find('\n', at);
        // The usage line is the synopsis; the rest fits a terminal.
        if (at != 0) {
          longest = std::max(longest, end - at);
        }
        at = end + 1;
      }
      EXPECT_LE(longest, 80u);
    }
  }
  for (const char* version : {"-V", "--version"}) {
    const ShellRun run = Run(version);
    EXPECT_EQ(run.out, "ktv58 2.0\n");
  }
  const ShellRun global = Run("-h");
  EXPECT_NE(global.out.find("exit status:"), std::string::npos);
}

// A refused value is named with every value that would have been taken; nothing is started
// or written.
TEST_F(ToolValues, ARefusedValueNamesTheAcceptedOnes) {
  // Input for the export and render rows, and the one file that may be in the folder when the test
  // ends.
  const std::string zdw = MakeWaveform("a.zdw", Settings(1, 2, 0, 0.0), {0.5, 1.0});
  // The simulated instrument refuses to open, so a bad value that slipped through would end with
  // status 1 instead of the 2 expected below. The string ends in a space because rows append their
  // options to it. The 1e6 row therefore gives --count twice, and the message must name the second
  // text.
  const std::string record = "record --clock 50kHz --count 5 --simulate=open=fail ";
  const std::string out = Quoted(Path("o.csv"));
  const struct {
    std::string arguments;
    std::vector<std::string> named;
  } cases[] = {
      {"record --clock 3kHz --count 5 -o " + out,
       {"'3kHz'", "50kHz", "2.5kHz", "2.5Hz", "1Hz", "Edge-On", "Edge-Off", "any letter case"}},
      {record + "--trigger Level-X --threshold 1 -o " + out,
       {"'Level-X'", "Level-H", "Level-L", "Slope-Rising", "Slope-Falling", "Edge-On", "Edge-Off"}},
      {record + "--trigger Level-H --threshold 1,5V -o " + out, {"'1,5V'", "1V", "-250mV"}},
      {"record --clock 50kHz --duration 2hours -o " + out,
       {"'2hours'", "90s", "2m", "1h30m", "1.5h"}},
      {record + "--trigger Level-H --threshold 1 --trigger-timeout soon -o " + out,
       {"'soon'", "90s", "1h30m"}},
      {record + "--trigger Level-H --threshold 1 --trigger-timeout 23h51m40s -o " + out,
       {"23h51m39s"}},
      {record + "--sync-interval 0 -o " + out, {"'0'", "1s", "500ms"}},
      {record + "--count 1e6 -o " + out, {"'1e6'", "9223372036854775807"}},
      {record + "--serial x -o " + out, {"'x'", "2147483647"}},
      {record + "--format flac -o " + out, {"'flac'", "csv, wav, zdw"}},
      {record + "--bits 8 -o " + Quoted(Path("o.wav")), {"'8'", "32 or 64", "16 or 24"}},
      {record + "--line-ending cr -o " + out, {"'cr'", "crlf", "lf"}},
      {"export " + Quoted(zdw) + " -o " + out + " --format mp3", {"'mp3'", "csv, wav, sr, zdw"}},
      {"export " + Quoted(zdw) + " -o " + out + " --line-ending CR", {"'CR'", "crlf", "lf"}},
      {"export " + Quoted(zdw) + " -o " + out + " --line-ending lf,", {"'lf,'", "crlf", "lf"}},
      {"calibration --serial 0 --simulate", {"'0'", "2147483647"}},
      {"bogus", {"'bogus'", "info", "export", "list", "calibration", "record", "doctor"}},
      {"render " + Quoted(zdw) + " -o " + Quoted(Path("a.png")) + " --format jpeg",
       {"'jpeg'", "png"}},
      {"render " + Quoted(zdw) + " -o " + Quoted(Path("a.jpg")), {"a.jpg", "PNG", "--format png"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ShellRun run = Run(c.arguments);
    EXPECT_EQ(run.code, 2) << run.err;
    EXPECT_EQ(run.out, "");
    for (const std::string& named : c.named) {
      EXPECT_NE(run.err.find(named), std::string::npos) << named << " missing from\n" << run.err;
    }
    EXPECT_NE(run.err.find("\nusage: ktv58"), std::string::npos) << run.err;
  }
  // Checked once after the rows: neither o.csv, o.wav nor a picture may have appeared beside the
  // input.
  EXPECT_EQ(Names(), std::vector<std::string>{"a.zdw"});
}

// Nothing silent: a level or slope trigger needs its threshold, a threshold needs one of
// them, an edge trigger takes none, a time-out needs a trigger or an edge clock.
TEST_F(ToolValues, TriggerAndThresholdGoTogether) {
  // Rows that name a clock add a second --clock after the 50kHz given here and rely on the later
  // one counting: with 50kHz in force, --trigger-timeout 1s without a trigger would be refused
  // with 2.
  const std::string record =
      "record --clock 50kHz --count 5 -o " + Quoted(Path("o.csv")) + " --simulate=open=fail ";
  // Names typed in another case come back in the list's spelling, so slope-falling is answered
  // with Slope-Falling. The time-out rows sit on both sides of the limit: 23h51m39s is 85899 s,
  // which at 50000 frames a second makes 4294950000 and still fits 32 unsigned bits, while one
  // second more makes 4295000000 and does not.
  const struct {
    std::string options;
    int code;
    const char* said;
  } cases[] = {
      {"--trigger Level-H", 2, "--trigger Level-H needs --threshold V"},
      {"--trigger slope-falling", 2, "--trigger Slope-Falling needs --threshold V"},
      {"--threshold 1V", 2, "--threshold needs a level or slope --trigger"},
      {"--trigger Edge-On --threshold 1V", 2, "--trigger Edge-On watches the flag and takes no"},
      {"--trigger-timeout 1s", 2,
       "--trigger-timeout needs a --trigger, or an edge clock (Edge-On Edge-Off)"},
      // Accepted: the instrument that cannot be opened is the failure, after the options.
      {"--trigger Edge-Off", 1, "デバイスをオープンできません"},
      {"--trigger LEVEL-L --threshold=-2V --trigger-timeout 23h51m39s", 1,
       "デバイスをオープンできません"},
      // An edge clock's first edge is waited for too.
      {"--clock edge-on --trigger-timeout 1s", 1, "デバイスをオープンできません"},
      {"--clock Edge-Off --trigger-timeout 23h51m40s", 2, "at most 23h51m39s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    const ShellRun run = Run(record + c.options);
    EXPECT_EQ(run.code, c.code);
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
  }
  // Holds for the accepted rows as well: a recording whose instrument cannot be opened leaves no
  // file behind.
  EXPECT_TRUE(Names().empty());
}

// Names in any letter case and volts with their unit make the same recording as the list's
// texts and plain volts.
TEST_F(ToolValues, NamesInAnyCaseAndVoltsWithUnits) {
  // For a clock rate the divider is 50000 divided by the rate in Hz: 10 kHz gives 5, 2.5 kHz gives
  // 20 and 1 Hz gives 50000. An edge clock has a negative number instead, -2 for edge-off. A null
  // threshold leaves the option out, since an edge trigger refuses one, and the header then holds
  // 0.0.
  const struct {
    const char* clock;
    const char* trigger;
    const char* threshold;
    int32_t divider;
    int32_t mode;
    double volts;
  } cases[] = {
      {"10khz", "level-h", "-250mV", 5, 1, -0.25},
      {"2.5KHZ", "SLOPE-RISING", "1.5e-3V", 20, 3, 0.0015},
      {"edge-off", "Level-L", "2v", -2, 2, 2.0},
      {"1HZ", "edge-on", nullptr, 50000, 5, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.clock);
    const std::string path = Path("r.zdw");
    // Rows share one path; without this a file left by the row before could be read as this row's
    // result.
    std::filesystem::remove(path);
    const ShellRun run =
        Run(std::string("record --clock ") + c.clock + " --count 1 --trigger " + c.trigger +
            (c.threshold ? std::string(" --threshold=") + c.threshold : std::string()) + " -o " +
            Quoted(path) + " --simulate=signal=triangle:6V:1kHz,pace=max");
    ASSERT_EQ(run.code, 0) << run.err;
    WaveformHeader header;
    SampleStore store;
    std::string message;
    ASSERT_TRUE(ReadWaveformFile(path, header, store, message)) << message;
    EXPECT_EQ(header.clockDivider, c.divider);
    EXPECT_EQ(header.triggerMode, c.mode);
    // Compared without tolerance, so 1.5e-3V must reach the file as the very double 0.0015.
    EXPECT_EQ(header.triggerThreshold, c.volts);
  }
}

}  // namespace
}  // namespace ktv
