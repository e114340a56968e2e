/*
 * Runs the ktv58 command line with given arguments and checks its exit code, its standard output
 * and error, and the files it leaves. Inputs are written first into the fixture's folder, as
 * waveform files by MakeWaveform or as WAV files by a sample writer, and then read back through
 * info, export and measure. A file that cannot be read or written ends with kExitFailure, while
 * arguments that are wrong or ask for something the output cannot hold end with kExitUsage. The
 * expected texts are exact, so a change of wording or number format in the tool shows up here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "CliFixture.h"
#include "cli/CommandTable.h"
#include "files/FileMessages.h"
#include "files/SampleWriter.h"

namespace ktv {
namespace {

using test::RunTool;
using test::ToolRun;

// Adds nothing to the shared fixture but the suite's name.
class CliCommands : public test::CliFixture {};

TEST_F(CliCommands, InfoPrintsSettingsAndSummary) {
  // The settings are divider, sample count, trigger mode and threshold. Divider 10 is 5 kHz, so
  // two samples last 2 x 200 uS = 400 uS. The mean is 1.0 and the deviations are -1 and 1; their
  // squares are divided by n - 1, which gives sqrt(2 / 1) = 1.41421 and not 1.0.
  const std::string path = MakeWaveform("a.zdw", Settings(10, 2, 1, 1.5), {0.0, 2.0});
  const ToolRun run = RunTool({"info", path});
  EXPECT_EQ(run.code, kExitSuccess);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out,
            "clock_divider: 10\n"
            "clock: 5kHz\n"
            "sample_count: 2\n"
            "trigger_mode: 1\n"
            "trigger: Level-H\n"
            "threshold: 1.50000\n"
            "total_time: 400 uS\n"
            "dc_average: 1.00000 V\n"
            "ac_rms: 1.41421 V\n"
            "maximum: 2.00000 V\n"
            "minimum: 0.00000 V\n"
            "peak_to_peak: 2.00000 V\n");
}

TEST_F(CliCommands, InfoNamesUnlistedDividersEdgeClocksAndNoTrigger) {
  struct Case {
    AcquisitionSettings settings;
    std::vector<std::string> lines;
  };
  // Divider 3 has no listed name and is shown as a number; one sample then lasts 3 x 20 uS = 60
  // uS. The negative dividers are edge clocks, -1 for Edge-On and -2 for Edge-Off, and without a
  // fixed rate the total time is a dash. A NaN threshold is printed as nan.
  const Case cases[] = {
      {Settings(3, 1, 0, -0.25),
       {"clock: divider 3\n", "trigger: None\n", "threshold: -0.25000\n", "total_time: 60 uS\n",
        "ac_rms: 0.00000 V\n", "dc_average: -1.50000 V\n"}},
      {Settings(-2, 1, 6, std::nan("")),
       {"clock_divider: -2\n", "clock: Edge-Off\n", "trigger: Edge-Off\n", "threshold: nan\n",
        "total_time: -\n"}},
      {Settings(-1, 1, 3, 0.0), {"clock: Edge-On\n", "trigger: Slope-Rising\n"}},
  };
  for (const Case& c : cases) {
    const ToolRun run = RunTool({"info", MakeWaveform("b.zdw", c.settings, {-1.5})});
    ASSERT_EQ(run.code, kExitSuccess);
    for (const std::string& line : c.lines) {
      // The newline that ends each expected text keeps a longer value from matching.
      EXPECT_NE(run.out.find(line), std::string::npos) << line << " missing from\n" << run.out;
    }
  }
}

// A file at a rate of its own: the rate in whole hertz and the total time to the nanosecond,
// as the instrument's clocks give theirs, in info's text and JSON, measure's JSON and the
// comment of a WAV made from it.
TEST_F(CliCommands, AFileAtItsOwnRateIsShownWithThatRateAndItsTotalTime) {
  // The total is count / rate, in mS with up to six decimals and no trailing zeros: 441 / 44100 is
  // 10 mS, 1000 / 44100 is 22.675737 mS, 2 / 3 is 666.666667 mS and 3 / 400 is 7.5 mS.
  const struct {
    uint32_t rate;
    std::size_t count;
    const char* clock;
    const char* total;
  } cases[] = {
      {44100, 441, "44100Hz", "10 mS"},
      {44100, 1000, "44100Hz", "22.675737 mS"},
      {3, 2, "3Hz", "666.666667 mS"},
      {400, 3, "400Hz", "7.5 mS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.total);
    RecordingInfo info;
    // Divider 0 goes with a rate given in rateHz, in place of one derived from the instrument's
    // clock.
    info.clockDivider = 0;
    info.rateHz = c.rate;
    const std::string path = Path("own.wav");
    const auto writer = MakeSampleWriter(SampleFileKind::kWav, info, {});
    const std::vector<double> samples(c.count, 0.25);
    // The && keeps the order open, append, finish and stops at the first step that fails. The tool
    // reads the file only after Finish has succeeded.
    ASSERT_TRUE(writer->Open(path) && writer->Append(samples.data(), samples.size()) &&
                writer->Finish());
    const std::string clock = c.clock;
    const std::string total = c.total;
    const ToolRun text = RunTool({"info", path});
    ASSERT_EQ(text.code, kExitSuccess) << text.err;
    // The first element is spelled as std::string so that the braced list has one element type.
    for (const std::string& line : {std::string("clock_divider: 0\n"), "clock: " + clock + "\n",
                                    "total_time: " + total + "\n"}) {
      EXPECT_NE(text.out.find(line), std::string::npos) << line << " missing from\n" << text.out;
    }
    const ToolRun json = RunTool({"info", "--json", path});
    ASSERT_EQ(json.code, kExitSuccess) << json.err;
    // The comma or closing quote after a value is part of the match, so a rate of 3 cannot be
    // found inside a longer number.
    for (const std::string& field :
         {"\"sample_rate_hz\":" + std::to_string(c.rate) + ",", "\"clock\":\"" + clock + "\",",
          "\"total_time\":\"" + total + "\""}) {
      EXPECT_NE(json.out.find(field), std::string::npos) << field << " missing from\n" << json.out;
    }
    // An unlisted divider is shown as "divider 3"; a file with its own rate must not fall into
    // that form.
    EXPECT_EQ(json.out.find("divider 0"), std::string::npos) << json.out;
    const ToolRun measured = RunTool({"measure", "--json", path});
    ASSERT_EQ(measured.code, kExitSuccess) << measured.err;
    EXPECT_NE(measured.out.find("\"clock\":\"" + clock + "\","), std::string::npos) << measured.out;
    ASSERT_EQ(RunTool({"export", path, "-o", Path("copy.wav")}).code, kExitSuccess);
    EXPECT_NE(ReadFile(Path("copy.wav")).find("clock=" + clock + "; clock_divider=0;"),
              std::string::npos);
  }
}

// A file of one sample is summed as that sample, NaN included.
TEST_F(CliCommands, InfoOfOneSampleIsThatSample) {
  // The RMS of a single sample is 0.00000 even when the sample is NaN, whereas the mean, the
  // extremes and their difference are NaN.
  const ToolRun run = RunTool({"info", MakeWaveform("nan.zdw", Settings(1, 1, 0, 0.0), {NAN})});
  ASSERT_EQ(run.code, kExitSuccess) << run.err;
  for (const char* line : {"dc_average: nan V\n", "ac_rms: 0.00000 V\n", "maximum: nan V\n",
                           "minimum: nan V\n", "peak_to_peak: nan V\n"}) {
    EXPECT_NE(run.out.find(line), std::string::npos) << line << " missing from\n" << run.out;
  }
}

// The reader's text, then the line that names the file and says why; with
// --plain-errors the text alone.
TEST_F(CliCommands, BadInputFailsWithTheReadersTextAndItsCause) {
  // The temporary stream closes at the end of the statement, so the nine bytes are on disk before
  // the tool runs.
  std::ofstream(Path("short.zdw")) << "too short";
  const struct {
    std::string path;
    const char* text;
    // Path("") is the fixture's folder itself, which gives a path that exists but is no file.
    std::string cause;
  } cases[] = {
      {Path("missing.zdw"), kFileOpenError,
       "cannot open '" + Path("missing.zdw") + "': no such file or directory"},
      {Path("short.zdw"), kFileFormatError,
       "cannot read '" + Path("short.zdw") + "': it is shorter than the 256-byte header"},
      {Path(""), kFileOpenError, "cannot open '" + Path("") + "': it is a folder"},
  };
  for (const auto& c : cases) {
    for (const char* name : {"info", "export"}) {
      for (const bool plain : {false, true}) {
        const std::string command = name;
        SCOPED_TRACE(command + " " + c.path + (plain ? " plain" : ""));
        std::vector<std::string> args{command, c.path};
        if (command == "export") {
          // Without an output, export would stop at its usage line and never reach the bad input.
          args.insert(args.end(), {"-o", Path("out.csv")});
        }
        if (plain) {
          // A global option, so it goes before the command's name.
          args.insert(args.begin(), "--plain-errors");
        }
        const ToolRun run = RunTool(args);
        EXPECT_EQ(run.code, kExitFailure);
        EXPECT_EQ(run.err,
                  plain ? std::string(c.text) + "\n" : std::string(c.text) + "\n" + c.cause + "\n");
        EXPECT_EQ(run.out, "");
      }
    }
  }
  // Export fails on its input without leaving an output file behind.
  EXPECT_FALSE(std::filesystem::exists(Path("out.csv")));
}

TEST_F(CliCommands, ExportWritesTheWindowsCsvBytes) {
  // The last value rounds to zero at five decimals but keeps its sign, so it is written as
  // -0.00000.
  const std::string path = MakeWaveform("c.zdw", Settings(1, 3, 0, 0.0), {1.5, -10.0, -0.000004});
  const ToolRun run = RunTool({"export", path, "-o", Path("c.csv")});
  EXPECT_EQ(run.code, kExitSuccess);
  EXPECT_EQ(run.out + run.err, "");
  EXPECT_EQ(ReadFile(Path("c.csv")), "1.50000\r\n-10.00000\r\n-0.00000\r\n");

  // The arguments are well formed here and the write itself fails, hence kExitFailure and not
  // kExitUsage.
  const ToolRun folder = RunTool({"export", path, "--output=" + Path("")});
  EXPECT_EQ(folder.code, kExitFailure);
  EXPECT_EQ(folder.err,
            std::string(kFileOpenError) + "\ncannot write '" + Path("") + "': is a directory\n");
}

// The usage line, after the reason where one option says what is wrong with it.
TEST_F(CliCommands, UsageErrorsPrintTheCommandsUsageLine) {
  // A valid input file, so what fails is the arguments alone.
  const std::string path = MakeWaveform("d.zdw", Settings(1, 1, 0, 0.0), {0.0});
  const struct {
    std::vector<std::string> args;
    std::string reason;
  } cases[] = {
      {{"info"}, ""},
      {{"info", "--bogus", path}, "ktv58 info: unknown option --bogus\n"},
      {{"export", path}, ""},
      {{"export", path, "-o"}, "ktv58 export: option -o needs a value\n"},
      {{"export", "-o", Path("x.csv")}, ""},
      {{"export", path, "-o", "a.csv", "--output", "b.csv"}, ""},
      {{"export", path, "-o", ""}, ""},
      {{"export", path, "--output="}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.size());
    const ToolRun run = RunTool(c.args);
    EXPECT_EQ(run.code, kExitUsage);
    // FindCommand's result is dereferenced, so args[0] of every case has to be a listed command.
    EXPECT_EQ(run.err, c.reason + UsageLine(*FindCommand(c.args[0])) + "\n");
    EXPECT_EQ(run.out, "");
  }
}

// A waveform file and its WAV copy are the same recording to info and export.
TEST_F(CliCommands, InfoAndExportReadOurWavFilesAsWaveformFiles) {
  const std::string zdw =
      MakeWaveform("a.zdw", Settings(5, 5, 2, -0.75), {0.125, -3.0, 2.5, 1e-7, -0.000004});
  const std::string wav = Path("a.wav");
  // 64 bits keep the doubles exact. Values such as 1e-7 have no exact 32-bit form, and the
  // waveform file made from the WAV further down has to match byte for byte.
  ASSERT_EQ(RunTool({"export", zdw, "-o", wav, "--bits", "64"}).code, kExitSuccess);
  const ToolRun fromZdw = RunTool({"info", zdw});
  const ToolRun fromWav = RunTool({"info", wav});
  EXPECT_EQ(fromWav.code, kExitSuccess) << fromWav.err;
  // The whole text is equal, so the WAV also carries the clock divider, the trigger mode and the
  // threshold.
  EXPECT_EQ(fromWav.out, fromZdw.out);
  // And back: the very bytes of the waveform file.
  ASSERT_EQ(RunTool({"export", wav, "-o", Path("back.zdw")}).code, kExitSuccess);
  EXPECT_EQ(ReadFile(Path("back.zdw")), ReadFile(zdw));
  ASSERT_EQ(RunTool({"export", wav, "-o", Path("a.csv")}).code, kExitSuccess);
  EXPECT_EQ(ReadFile(Path("a.csv")), "0.12500\r\n-3.00000\r\n2.50000\r\n0.00000\r\n-0.00000\r\n");
}

TEST_F(CliCommands, ExportRefusesWhatTheOutputCannotHold) {
  // An edge clock has no sample rate to store, and divider 3 gives 50000 / 3 = 16666.67 Hz, which
  // is not a whole number.
  const std::string edge = MakeWaveform("e.zdw", Settings(-1, 2, 0, 0.0), {1.0, 2.0});
  const std::string unlisted = MakeWaveform("u.zdw", Settings(3, 2, 0, 0.0), {1.0, 2.0});
  // A recording longer than the window's store.
  RecordingInfo info;
  const auto writer = MakeSampleWriter(SampleFileKind::kWav, info, SampleFileOptions{});
  // One sample more than the 1,000,000 that a waveform file may hold.
  const std::vector<double> samples(1'000'001, 0.5);
  const std::string longWav = Path("long.wav");
  ASSERT_TRUE(writer->Open(longWav) && writer->Append(samples.data(), samples.size()) &&
              writer->Finish());
  const struct {
    std::vector<std::string> args;
    const char* why;
  } cases[] = {
      {{"export", edge, "-o", Path("x.wav")}, "edge clock"},
      {{"export", edge, "-o", Path("x.sr")}, "edge clock"},
      {{"export", unlisted, "-o", Path("x.wav")}, "whole number"},
      {{"export", longWav, "-o", Path("x.zdw")}, "1000000"},
      {{"export", edge, "-o", Path("x.wav"), "--time"}, "--time"},
      {{"export", edge, "-o", Path("x.csv"), "--bits", "64"}, "--bits"},
  };
  for (const auto& c : cases) {
    const ToolRun run = RunTool(c.args);
    EXPECT_EQ(run.code, kExitUsage) << c.why;
    EXPECT_NE(run.err.find(c.why), std::string::npos) << run.err;
  }
  // Every refusal comes before an output file is left on disk.
  for (const char* name : {"x.wav", "x.sr", "x.zdw", "x.csv"}) {
    EXPECT_FALSE(std::filesystem::exists(Path(name))) << name;
  }
  // The limit applies to writing a waveform file, and info still reads the long WAV: 1,000,001
  // samples at 50 kHz last 20.00002 S.
  const ToolRun summary = RunTool({"info", longWav});
  EXPECT_NE(summary.out.find("sample_count: 1000001\n"), std::string::npos) << summary.out;
  EXPECT_NE(summary.out.find("total_time: 20.00002 S\n"), std::string::npos) << summary.out;
}

// Needs no files, so it does without the fixture.
TEST(CliDispatch, GlobalOptionsAndUnknownCommands) {
  EXPECT_EQ(RunTool({"--version"}).out, "ktv58 2.0\n");
  const ToolRun help = RunTool({"--help"});
  EXPECT_EQ(help.code, kExitSuccess);
  // Driven by the command table, so a command added there has to appear in the help with its
  // arguments.
  for (const CommandEntry& command : CommandTable()) {
    EXPECT_NE(help.out.find(std::string("  ") + command.name + " " + command.arguments),
              std::string::npos)
        << command.name;
  }
  const ToolRun commandHelp = RunTool({"export", "--help"});
  EXPECT_EQ(commandHelp.code, kExitSuccess);
  EXPECT_TRUE(commandHelp.out.starts_with(UsageLine(*FindCommand("export")) + "\n\n"))
      << commandHelp.out;

  // No command at all and an unknown one both print the usage on standard error and leave standard
  // output empty.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"bogus"}}) {
    const ToolRun run = RunTool(args);
    EXPECT_EQ(run.code, kExitUsage);
    EXPECT_NE(run.err.find("usage: ktv58 "), std::string::npos);
    EXPECT_EQ(run.out, "");
  }
}

// A WAV cut short opens with the whole samples that are there, and the tool says so once: on
// stderr, or with --json inside the result.
TEST_F(CliCommands, AFileCutShortIsReadAsFarAsItGoesAndSaysSo) {
  const std::string path = Path("cut.wav");
  {
    // The inner scope destroys the writer before the file is cut.
    const auto writer = MakeSampleWriter(SampleFileKind::kWav, RecordingInfo{}, {});
    const std::vector<double> samples(100, 0.5);
    ASSERT_TRUE(writer->Open(path) && writer->Append(samples.data(), 100) && writer->Finish());
  }
  // The 100 samples take 4 bytes each, 400 in all. Cutting 41 bytes leaves 359, which is 89 whole
  // samples and 3 bytes of a ninetieth that is dropped.
  std::filesystem::resize_file(path, std::filesystem::file_size(path) - 4 * 10 - 1);
  const std::string note = "its header counts 100 samples, the file holds 89: those are read";
  const ToolRun info = RunTool({"info", path});
  // A shortened file is still a success; the note on standard error is the sign that samples are
  // missing.
  EXPECT_EQ(info.code, kExitSuccess);
  EXPECT_NE(info.out.find("sample_count: 89\n"), std::string::npos) << info.out;
  EXPECT_EQ(info.err, "ktv58 info: " + path + ": " + note + "\n");
  const ToolRun exported = RunTool({"export", path, "-o", Path("out.csv")});
  EXPECT_EQ(exported.code, kExitSuccess);
  EXPECT_EQ(exported.err, "ktv58 export: " + path + ": " + note + "\n");
  const ToolRun json = RunTool({"info", "--json", path});
  EXPECT_EQ(json.code, kExitSuccess);
  // With --json the note moves into the result, and standard error stays empty so that the message
  // is not given twice.
  EXPECT_EQ(json.err, "");
  EXPECT_NE(json.out.find("\"note\":\"" + note + "\""), std::string::npos) << json.out;
  const ToolRun exportJson = RunTool({"export", "--json", path, "-o", Path("out2.csv")});
  EXPECT_EQ(exportJson.err, "");
  EXPECT_NE(exportJson.out.find(note), std::string::npos) << exportJson.out;
  const ToolRun measured = RunTool({"measure", path});
  EXPECT_EQ(measured.code, kExitSuccess);
  EXPECT_EQ(measured.err, "ktv58 measure: " + path + ": " + note + "\n");
  const ToolRun measureJson = RunTool({"measure", "--json", path});
  EXPECT_EQ(measureJson.code, kExitSuccess);
  EXPECT_EQ(measureJson.err, "");
  EXPECT_NE(measureJson.out.find("\"note\":\"" + note + "\""), std::string::npos)
      << measureJson.out;
}

}  // namespace
}  // namespace ktv
