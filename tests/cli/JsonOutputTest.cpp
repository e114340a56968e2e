// --json as a script reads it: every command's result one document that Python's json module
// reads, the values those the texts show, and a failure one object on stderr that names its
// class.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <regex>
#include <string>

#include "device/CalibrationCurve.h"
#include "device/backends/simulated/SimulatedCalibration.h"
#include "files/FileMessages.h"
#include "files/SampleWriter.h"
#include "numtext/NumberFormat.h"
#include "tests/cli/CliFixture.h"
#include "tests/cli/ToolRunner.h"

namespace ktv {
namespace {

using test::JsonFields;
using test::Quoted;
using test::RunKtv;
using test::ShellRun;

class JsonOutput : public test::CliFixture {
 protected:
  ShellRun Run(const std::string& arguments, const std::string& before = "") {
    return RunKtv(arguments, folder(), before);
  }
  std::map<std::string, std::string> Fields(const std::string& json,
                                            const std::vector<std::string>& paths) {
    return JsonFields(json, paths, folder());
  }
  // A WAV the tool recorded: it names its instrument and its start.
  std::string RecordedWav() {
    const std::string path = Path("rec.wav");
    const ShellRun run = Run("record --clock 50kHz --count 10 -o " + Quoted(path) +
                             " --simulate=signal=dc:1V,pace=max");
    EXPECT_EQ(run.code, 0) << run.err;
    return path;
  }
  // A sigrok session made from a recording by export.
  std::string SessionOf(const std::string& recording) {
    const std::string path = recording + ".sr";
    const ShellRun run = Run("export " + Quoted(recording) + " -o " + Quoted(path));
    EXPECT_EQ(run.code, 0) << run.err;
    return path;
  }
  // A WAV at 44.1 kHz, a rate of its own.
  std::string OwnRateWav() {
    RecordingInfo info;
    info.clockDivider = 0;
    info.rateHz = 44100;
    const std::string path = Path("own.wav");
    const auto writer = MakeSampleWriter(SampleFileKind::kWav, info, {});
    const std::vector<double> samples(1000, -0.5);
    EXPECT_TRUE(writer->Open(path) && writer->Append(samples.data(), samples.size()) &&
                writer->Finish());
    return path;
  }
};

// "key: value" lines, as info prints them.
std::map<std::string, std::string> TextLines(const std::string& text) {
  std::map<std::string, std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end - at);
    lines[line.substr(0, line.find(": "))] = line.substr(line.find(": ") + 2);
    at = end + 1;
  }
  return lines;
}

std::string JsonText(const std::string& text) {
  std::string quoted(1, '"');
  quoted += text;
  quoted += '"';
  return quoted;
}

// Of every kind of file: each text is the one info prints, each number reads back as the
// value that text shows, and what the file does not hold (a serial, a number for NaN, a rate
// for an edge clock, a threshold for a trigger that compares with none) is null with its
// text beside it.
TEST_F(JsonOutput, InfoGivesTheTextsAndTheirNumbers) {
  const std::string files[] = {
      MakeWaveform("a.zdw", Settings(10, 2, 1, 1.5), {0.0, 2.0}),
      MakeWaveform("nan.zdw", Settings(1, 1, 0, std::nan("")), {NAN}),
      MakeWaveform("edge.zdw", Settings(-2, 3, 6, 0.0), {-1.25, 3.0, 0.5}),
      MakeWaveform("slow.zdw", Settings(20000, 3, 0, -0.25), {1e-7, -1e-7, 4.0}),
      RecordedWav(),
      SessionOf(Path("rec.wav")),
      OwnRateWav(),
      MakeWaveform("level.zdw", Settings(4, 1, 2, -0.75), {0.25}),
      MakeWaveform("nanlevel.zdw", Settings(4, 1, 3, std::nan("")), {0.25}),
      MakeWaveform("edgeon.zdw", Settings(4, 1, 5, 2.5), {0.25}),
  };
  const char* const texts[] = {"clock",      "sample_count", "trigger", "threshold",
                               "total_time", "dc_average",   "ac_rms",  "maximum",
                               "minimum",    "peak_to_peak", "serial",  "start_time"};
  const std::map<std::string, std::string> numbers = {{"dc_average", "dc_average_v"},
                                                      {"ac_rms", "ac_rms_v"},
                                                      {"maximum", "maximum_v"},
                                                      {"minimum", "minimum_v"},
                                                      {"peak_to_peak", "peak_to_peak_v"}};
  std::string arguments = "info --json";
  for (const std::string& file : files) {
    arguments += " " + Quoted(file);
  }
  const ShellRun json = Run(arguments);
  ASSERT_EQ(json.code, 0) << json.err;
  EXPECT_EQ(json.err, "");
  for (std::size_t i = 0; i < std::size(files); ++i) {
    SCOPED_TRACE(files[i]);
    const ShellRun text = Run("info " + Quoted(files[i]));
    ASSERT_EQ(text.code, 0) << text.err;
    std::map<std::string, std::string> lines = TextLines(text.out);
    const std::string item = std::to_string(i) + ".";
    std::vector<std::string> paths = {
        item + "file",        item + "sample_count", item + "sample_rate_hz", item + "total_time_s",
        item + "threshold_v", item + "serial",       item + "start_time",     item + "clock"};
    for (const char* name : texts) {
      paths.push_back(item + "texts." + name);
    }
    for (const auto& [name, number] : numbers) {
      paths.push_back(item + number);
    }
    const auto fields = Fields(json.out, paths);
    EXPECT_EQ(fields.at(item + "file"), JsonText(files[i]));
    EXPECT_EQ(fields.at(item + "clock"), JsonText(lines["clock"]));
    EXPECT_EQ(fields.at(item + "sample_count"), lines["sample_count"]);
    for (const char* name : texts) {
      EXPECT_EQ(fields.at(item + "texts." + name),
                lines.count(name) != 0 ? JsonText(lines[name]) : "null")
          << name;
    }
    EXPECT_EQ(fields.at(item + "serial"), fields.at(item + "texts.serial"));
    for (const auto& [name, number] : numbers) {
      const std::string value = fields.at(item + number);
      if (lines[name] == "nan V") {
        EXPECT_EQ(value, "null") << number;
      } else {
        EXPECT_EQ(FormatFixed(std::stod(value), 5) + " V", lines[name]) << number;
      }
    }
    // Only a level or slope trigger has a threshold; the text beside it is info's all the same.
    const std::string threshold = fields.at(item + "threshold_v");
    const bool compared =
        lines["trigger"].starts_with("Level") || lines["trigger"].starts_with("Slope");
    if (compared && lines["threshold"] != "nan") {
      EXPECT_NE(threshold, "null");
      EXPECT_EQ(FormatFixed(std::stod(threshold), 5), lines["threshold"]);
    } else {
      EXPECT_EQ(threshold, "null");
    }
    const bool edge = lines["clock"].starts_with("Edge");
    EXPECT_EQ(fields.at(item + "sample_rate_hz") == "null", edge);
    EXPECT_EQ(fields.at(item + "total_time_s") == "null", edge);
    if (!edge) {
      const double seconds = std::stod(fields.at(item + "total_time_s"));
      const double rate = std::stod(fields.at(item + "sample_rate_hz"));
      EXPECT_DOUBLE_EQ(seconds * rate, std::stod(lines["sample_count"]));
    }
    EXPECT_EQ(fields.at(item + "start_time"),
              lines.count("start_time") != 0 ? JsonText(lines["start_time"]) : "null");
  }
  // The recorded WAV names its instrument and its start, the last two lines, and so does the
  // session made from it.
  for (const std::string& file : {files[4], files[5]}) {
    const ShellRun recorded = Run("info " + Quoted(file));
    EXPECT_TRUE(std::regex_search(
        recorded.out,
        std::regex("\npeak_to_peak: [^\n]*\nserial: 1001\nstart_time: "
                   "20[0-9][0-9]-[01][0-9]-[0-3][0-9]T[0-2][0-9]:[0-5][0-9]:[0-6][0-9]Z\n$")))
        << file << "\n"
        << recorded.out;
  }
}

// Every command that writes a result writes one document, stderr left empty.
TEST_F(JsonOutput, EveryCommandsResultIsOneDocument) {
  const std::string zdw = MakeWaveform("a.zdw", Settings(10, 2, 1, 1.5), {0.0, 2.0});
  const SimulatedCalibration calibration = DefaultSimulatedCalibration();
  const ReachableVolts range = ReachableVoltsOf(
      BuildCalibrationCurve(MakeCalibrationBlock(calibration.pointVolts, calibration.pointCodes)));
  const struct {
    std::string arguments;
    std::map<std::string, std::string> expected;
  } cases[] = {
      {"list --json --simulate='serial=7;serial=8'",
       {{"instruments.0.serial", "\"7\""}, {"instruments.1.serial", "\"8\""}, {"problems", "[]"}}},
      {"list --simulate='serial=7;serial=77,open=denied' --json",
       {{"instruments", "[{\"serial\": \"7\"}]"}}},
      {"--json calibration --serial 1001 --simulate",
       {{"serial", "\"1001\""},
        {"points.0.code", std::to_string(calibration.pointCodes[0])},
        {"points.5.code", std::to_string(calibration.pointCodes[5])},
        {"points.5.volts", "10.5"},
        {"lowest_v", FormatShortest(range.lowest)},
        {"highest_v", FormatShortest(range.highest)}}},
      {"record --clock 10KHZ --count 25 --json -o " + Quoted(Path("r.wav")) +
           " --simulate=pace=max",
       {{"file", JsonText(Path("r.wav"))},
        {"format", "\"wav\""},
        {"samples", "25"},
        {"requested", "25"},
        {"complete", "true"},
        {"stopped_by", "null"},
        {"status", "0"},
        {"serial", "\"1001\""},
        {"clock", "\"10kHz\""},
        {"sample_rate_hz", "10000"},
        {"trigger", "\"None\""},
        {"threshold_v", "null"},
        {"warnings", "[]"}}},
      {"record --clock 1khz --duration 20ms --trigger slope-rising --threshold=-250mV --json "
       "--bits 16 -o " +
           Quoted(Path("r16.wav")) + " --simulate=pace=max",
       {{"samples", "20"},
        {"trigger", "\"Slope-Rising\""},
        {"threshold_v", "-0.25"},
        {"full_scale_v",
         FormatShortest(std::max(-range.lowest, range.highest) * 32768.0 / 32767.0)}}},
      {"export --json " + Quoted(zdw) + " -o " + Quoted(Path("e.csv")),
       {{"file", JsonText(Path("e.csv"))}, {"format", "\"csv\""}, {"samples", "2"}}},
      {"measure --json " + Quoted(zdw), {{"file", JsonText(zdw)}, {"sample_count", "2"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ShellRun run = Run(c.arguments);
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << "not one line:\n" << run.out;
    std::vector<std::string> paths;
    for (const auto& [path, value] : c.expected) {
      paths.push_back(path);
    }
    const auto fields = Fields(run.out, paths);
    for (const auto& [path, value] : c.expected) {
      EXPECT_EQ(fields.at(path), value) << path;
    }
  }
}

// What record's result says of a recording, info says of its file, the nulls included: a
// threshold only where the trigger compares with one, a rate only for an internal clock.
TEST_F(JsonOutput, RecordAndInfoAgreeOnTheRecording) {
  const struct {
    const char* name;
    const char* options;
  } cases[] = {
      {"none.wav", "--clock 10kHz --count 20"},
      {"slope.zdw", "--clock 1khz --count 5 --trigger slope-rising --threshold=-250mV"},
      {"edge.wav", "--clock 50kHz --count 5 --trigger Edge-On"},
      {"edgeclock.zdw", "--clock Edge-Off --count 5 --trigger Level-L --threshold 20V"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path(c.name);
    std::vector<std::string> shared = {"format", "clock", "sample_rate_hz", "trigger",
                                       "threshold_v"};
    // A waveform file has no room for the serial and the start.
    if (path.ends_with(".wav")) {
      shared.insert(shared.end(), {"serial", "start_time"});
    }
    const ShellRun recorded = Run("record --json " + std::string(c.options) + " -o " +
                                  Quoted(path) + " --simulate=signal=triangle:6V:1kHz,pace=max");
    ASSERT_EQ(recorded.code, 0) << recorded.err;
    const ShellRun info = Run("info --json " + Quoted(path));
    ASSERT_EQ(info.code, 0) << info.err;
    std::vector<std::string> resultPaths = shared;
    std::vector<std::string> infoPaths;
    for (const std::string& key : shared) {
      infoPaths.push_back("0." + key);
    }
    resultPaths.push_back("samples");
    infoPaths.push_back("0.sample_count");
    const auto result = Fields(recorded.out, resultPaths);
    const auto summary = Fields(info.out, infoPaths);
    for (std::size_t i = 0; i < resultPaths.size(); ++i) {
      EXPECT_EQ(result.at(resultPaths[i]), summary.at(infoPaths[i])) << resultPaths[i];
    }
  }
}

// Of several files a bad one is reported and the others are still summed: each good file as
// it is alone (text, or in the array, which stdout always holds), each bad one its failure
// on stderr in order, with --json one object a line that names the file; exit 1.
TEST_F(JsonOutput, InfoGoesOnPastABadFile) {
  const std::string first = MakeWaveform("a.zdw", Settings(10, 2, 1, 1.5), {0.0, 2.0});
  const std::string second = OwnRateWav();
  const std::string missing = Path("missing.zdw");
  const std::string cut = Path("short.zdw");
  test::WriteBytes(cut, "too short");
  const std::string openCause = "cannot open '" + missing + "': no such file or directory";
  const std::string readCause = "cannot read '" + cut + "': it is shorter than the 256-byte header";
  const std::string all =
      Quoted(missing) + " " + Quoted(first) + " " + Quoted(cut) + " " + Quoted(second);

  const ShellRun text = Run("info " + all);
  EXPECT_EQ(text.code, 1);
  EXPECT_EQ(text.out, "file: " + first + "\n" + Run("info " + Quoted(first)).out +
                          "\nfile: " + second + "\n" + Run("info " + Quoted(second)).out);
  EXPECT_EQ(text.err, std::string(kFileOpenError) + "\n" + openCause + "\n" + kFileFormatError +
                          "\n" + readCause + "\n");
  const ShellRun plain = Run("--plain-errors info " + all);
  EXPECT_EQ(plain.code, 1);
  EXPECT_EQ(plain.out, text.out);
  EXPECT_EQ(plain.err, std::string(kFileOpenError) + "\n" + kFileFormatError + "\n");

  const ShellRun json = Run("info --json " + all);
  EXPECT_EQ(json.code, 1);
  EXPECT_EQ(json.out, Run("info --json " + Quoted(first) + " " + Quoted(second)).out);
  const struct {
    const std::string& file;
    const char* message;
    const std::string& cause;
  } failures[] = {{missing, kFileOpenError, openCause}, {cut, kFileFormatError, readCause}};
  std::size_t at = 0;
  for (const auto& f : failures) {
    SCOPED_TRACE(f.file);
    const std::size_t end = json.err.find('\n', at);
    ASSERT_NE(end, std::string::npos) << json.err;
    const auto fields = Fields(json.err.substr(at, end + 1 - at),
                               {"class", "status", "message", "cause", "file", "samples_kept"});
    EXPECT_EQ(fields.at("class"), "\"bad_file\"");
    EXPECT_EQ(fields.at("status"), "1");
    EXPECT_EQ(fields.at("message"), JsonText(f.message));
    EXPECT_EQ(fields.at("cause"), JsonText(f.cause));
    EXPECT_EQ(fields.at("file"), JsonText(f.file));
    EXPECT_EQ(fields.at("samples_kept"), "null");
    at = end + 1;
  }
  EXPECT_EQ(at, json.err.size()) << json.err;

  // None readable: nothing but the failures, and with --json still an array.
  const ShellRun none = Run("info --json " + Quoted(missing) + " " + Quoted(cut));
  EXPECT_EQ(none.code, 1);
  EXPECT_EQ(none.out, "[]\n");
  EXPECT_EQ(std::count(none.err.begin(), none.err.end(), '\n'), 2) << none.err;
}

// A failure is one line on stderr, one object naming its class, its status, the program's
// message, its English cause and the samples a recording kept; stdout stays empty.
TEST_F(JsonOutput, AFailureIsOneObjectThatNamesItsClass) {
  const std::string zdw = MakeWaveform("a.zdw", Settings(1, 1, 0, 0.0), {0.5});
  const std::string record = "record --clock 50kHz --count 100000 --json ";
  const struct {
    std::string arguments;
    const char* kind;
    int status;
    std::string kept;  // a number, null, or ">" for some
    std::string message;
  } cases[] = {
      {"info --json " + Quoted(Path("missing.zdw")), "bad_file", 1, "null",
       "ファイルオープンエラーです"},
      {"export --json " + Quoted(Path("missing.zdw")) + " -o " + Quoted(Path("x.csv")), "bad_file",
       1, "null", "ファイルオープンエラーです"},
      {record + "-o " + Quoted(Path("r.wav")) + " --serial 7 --simulate", "not_found", 1, "0",
       "デバイスが見つかりません"},
      {record + "-o " + Quoted(Path("r.wav")) + " --simulate=open=fail", "not_openable", 1, "0",
       "デバイスをオープンできません"},
      {"list --json --simulate=serial=77,open=denied", "not_openable", 1, "null",
       "デバイスをオープンできません"},
      {"calibration --json --simulate=eeprom=fail", "link_lost", 1, "null",
       "その他のエラーが発生しました"},
      {record + "-o " + Quoted(Path("r.wav")) + " --simulate=counter,unplug=12000", "link_lost", 1,
       ">", "その他のエラーが発生しました"},
      {record + "-o /dev/full --simulate=pace=max", "write_error", 1, "0",
       "ファイル書き込みエラーです"},
      {"export --json " + Quoted(zdw) + " -o " + Quoted(zdw + "/x.csv"), "write_error", 1, "null",
       "ファイルオープンエラーです"},
      {record + "-o " + Quoted(Path("t.csv")) +
           " --trigger Level-H --threshold 1V --trigger-timeout 50ms "
           "--simulate=signal=dc:0V,pace=max",
       "trigger_timeout", 1, "0", "ktv58 record: no trigger within 50ms (Level-H at 1.00000 V)"},
      {"record --clock Edge-Off --json -o " + Quoted(Path("e.csv")) +
           " --trigger-timeout 50ms --simulate=flag=1,pace=max",
       "trigger_timeout", 1, "0", "ktv58 record: no edge within 50ms (Edge-Off)"},
      {record + "-o " + Quoted(Path("r.wav")) + " --clock 3kHz", "usage", 2, "null",
       "ktv58 record: invalid --clock '3kHz': one of 50kHz 25kHz 10kHz 5kHz 2.5kHz 1kHz 500Hz "
       "250Hz 100Hz 50Hz 25Hz 10Hz 5Hz 2.5Hz 1Hz Edge-On Edge-Off (any letter case)"},
      {"export --json " + Quoted(zdw) + " -o " + Quoted(Path("x.txt")), "usage", 2, "null",
       "ktv58 export: '" + Path("x.txt") + "' has none of the formats' extensions"},
      {"--json bogus", "usage", 2, "null", "ktv58: unknown command 'bogus'; the commands: info"},
      {"--json", "usage", 2, "null", "ktv58: a command is needed; the commands: info"},
      {"doctor --json", "usage", 2, "null", "ktv58 doctor: doctor takes no --json"},
      {"--json spectrum " + Quoted(zdw) + " -o -", "usage", 2, "null",
       "ktv58 spectrum: spectrum takes no --json"},
      {"export --json " + Quoted(zdw) + " -o /dev/stdout", "usage", 2, "null",
       "ktv58 export: --json puts the result on standard output, so -o /dev/stdout cannot"},
      {record + "--simulate -o /dev/fd/1", "usage", 2, "null",
       "ktv58 record: --json puts the result on standard output, so -o /dev/fd/1 cannot"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ShellRun run = Run(c.arguments);
    EXPECT_EQ(run.code, c.status) << run.err;
    // info's stdout holds its array whatever it could read.
    EXPECT_EQ(run.out, c.arguments.starts_with("info") ? "[]\n" : "");
    ASSERT_FALSE(run.err.empty());
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "not one line:\n" << run.err;
    const auto fields =
        Fields(run.err, {"class", "status", "message", "cause", "samples_kept", "warnings"});
    EXPECT_EQ(fields.at("class"), JsonText(c.kind));
    EXPECT_EQ(fields.at("status"), std::to_string(c.status));
    EXPECT_TRUE(fields.at("message").starts_with(std::string(1, '"') + c.message))
        << fields.at("message");
    if (c.kept == ">") {
      EXPECT_GT(std::stoll(fields.at("samples_kept")), 5000);
    } else {
      EXPECT_EQ(fields.at("samples_kept"), c.kept);
    }
    EXPECT_EQ(fields.at("warnings"), "[]");
    // The English cause, except for the timeout, whose one line says it all.
    EXPECT_EQ(fields.at("cause") == "null", std::string(c.kind) == "trigger_timeout")
        << fields.at("cause");
  }
}

// What text mode warns of on stderr goes into the object with --json, beside the result or
// the failure; no progress line either, even on a terminal.
TEST_F(JsonOutput, WarningsGoIntoTheObject) {
  const ShellRun failed =
      Run("record --json --clock 50kHz --count 10 --trigger Level-H --threshold 20V "
          "--trigger-timeout 10ms -o " +
          Quoted(Path("t.wav")) + " --simulate=signal=dc:0V,pace=max");
  EXPECT_EQ(failed.code, 1);
  const auto failure = Fields(failed.err, {"class", "warnings.0"});
  EXPECT_EQ(failure.at("class"), "\"trigger_timeout\"");
  EXPECT_NE(failure.at("warnings.0")
                .find("--threshold 20.00000 V is outside the instrument's "
                      "calibrated range"),
            std::string::npos)
      << failure.at("warnings.0");

  const std::string command = std::string(KTV58_PROGRAM) + " record --json --clock 50kHz -o " +
                              Path("full.zdw") + " --simulate=pace=max";
  const ShellRun onTerminal = test::RunShell("script -qec '" + command + "' /dev/null", folder());
  ASSERT_EQ(onTerminal.code, 0) << onTerminal.err;
  // script gives the terminal's output: the one line of the result, nothing else.
  const std::string result = onTerminal.out.substr(0, onTerminal.out.find("\r\n"));
  EXPECT_EQ(onTerminal.out, result + "\r\n");
  const auto fields = Fields(result, {"samples", "requested", "complete", "warnings.0"});
  EXPECT_EQ(fields.at("samples"), "1000000");
  EXPECT_EQ(fields.at("requested"), "null");
  EXPECT_EQ(fields.at("complete"), "true");
  EXPECT_EQ(fields.at("warnings.0"),
            "\"ktv58 record: stopped at 1000000 samples, all a zdw file holds; record to wav or "
            "csv for more\"");
}

// A file name is bytes: one that is not UTF-8 comes back through os.fsencode as it was, and
// quotes, backslashes and control characters survive the escaping.
TEST_F(JsonOutput, FileNamesComeBackAsTheyWere) {
  for (const std::string& name : {std::string("caf\xe9.zdw"), std::string("a\"b\\c\td\n.zdw"),
                                  std::string("\xe6\x97\xa5\xe6\x9c\xac.zdw")}) {
    const std::string path = MakeWaveform(name, Settings(1, 1, 0, 0.0), {0.5});
    const ShellRun run = Run("info --json " + Quoted(path));
    ASSERT_EQ(run.code, 0) << run.err;
    const auto fields = JsonFields(run.out, {"--fsencode", "0.file"}, folder());
    std::string hex;
    for (const unsigned char c : path) {
      char digits[3];
      std::snprintf(digits, sizeof digits, "%02x", c);
      hex += digits;
    }
    EXPECT_EQ(fields.at("0.file"), hex) << name;
  }
}

}  // namespace
}  // namespace ktv
