// measure and spectrum: positions from times and sample numbers, the JSON read by Python's
// json module equal to the window's texts, and every refusal.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include "cli/MeasureInput.h"
#include "files/FileMessages.h"
#include "files/WaveformFile.h"
#include "tests/cli/CliFixture.h"
#include "tests/files/ShellRun.h"
#include "view/measure/SelectionStatistics.h"
#include "view/measure/Timing.h"

namespace ktv {
namespace {

// Calls ParsePositionText directly for a recording of 100000 samples. Divider 1 means 20 us a
// sample, so 1.5 s gives 75000; a zero divider uses the explicit rate, so 1 s at 44100 gives
// 44100. Position 100000 is accepted although the last sample is 99999, and 100001 is the first
// one refused. With a negative divider a time is refused but a plain sample number still works.
TEST(MeasurePositions, TimesAndSamplePositionsInEveryClock) {
  struct Case {
    const char* text;
    SampleClock clock;
    bool roundUp;
    int64_t position;  // -1: refused
    // A fragment that the refusal must contain; accepted rows leave it empty and it is not looked
    // at for them.
    const char* reason;
  } cases[] = {
      {"1.5s", {1, 0}, true, 75000, ""},
      {"250ms", {1, 0}, false, 12500, ""},
      {"0s", {1, 0}, true, 0, ""},
      {"0.0ms", {1, 0}, false, 0, ""},
      {".5s", {1, 0}, true, 25000, ""},
      {".0ms", {1, 0}, false, 0, ""},
      {"123", {1, 0}, true, 123, ""},
      {"100000", {1, 0}, true, 100000, ""},
      // 10 us at 20 us a sample: the start rounds up to the next sample, the end down.
      {"0.00001s", {1, 0}, true, 1, ""},
      {"0.00001s", {1, 0}, false, 0, ""},
      {"1s", {0, 44100}, false, 44100, ""},
      {"2s", {1, 0}, true, 100000, ""},
      {"2.00002s", {1, 0}, true, -1, "lies beyond the recording's end (2 S)"},
      {"100001", {1, 0}, true, -1, "lies beyond the recording's 100000 samples"},
      {"1.5", {1, 0}, true, -1, "is neither a sample position"},
      {"-1s", {1, 0}, true, -1, "is neither a sample position"},
      {"0.s", {1, 0}, true, 0, ""},
      {"1.s", {1, 0}, true, 50000, ""},
      {"5.", {1, 0}, true, -1, "is neither a sample position"},
      {".s", {1, 0}, true, -1, "is neither a sample position"},
      {"..5s", {1, 0}, true, -1, "is neither a sample position"},
      {"", {1, 0}, true, -1, "is neither a sample position"},
      {"5ms", {-1, 0}, true, -1, "an edge-clocked recording has no time axis"},
      {"5", {-2, 0}, true, 5, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // No row expects -7, so a call that reports success without setting the position fails the
    // comparison below.
    int64_t position = -7;
    std::string reason;
    const bool ok = ParsePositionText(c.text, c.clock, 100000, c.roundUp, position, reason);
    // Position 0 is a valid answer, so only a negative entry stands for a refusal.
    EXPECT_EQ(ok, c.position >= 0);
    if (ok) {
      EXPECT_EQ(position, c.position);
    } else {
      EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
  }
}

// Keeps the samples in memory beside the file made from them, so that a test can work out expected
// results from the very values the tool reads back.
class MeasureCommand : public test::CliFixture {
 protected:
  // 4000 samples at 1 kHz of a 25 Hz square wave (40 samples: 10 high) riding on 1 V.
  std::string MakeSquare(const std::string& name) {
    for (int i = 0; i < 4000; ++i) {
      // The low part steps from 1.0 down to 0.994 V and starts over every 7 samples. As 7 does not
      // divide 40, the periods are not plain copies of each other, yet the ripple stays far from
      // the 2 V step and adds no edges.
      store[static_cast<std::size_t>(i)] = i % 40 < 10 ? 3.0 : 1.0 - 0.001 * (i % 7);
    }
    std::string message;
    const std::string path = Path(name);
    // The helper returns a string, and ASSERT_TRUE works only in functions returning void, so a
    // failed write is recorded here and the test goes on. Divider 50 makes 1 kHz of the 50 kHz
    // base rate: 4000 samples last 4 s, or 100 periods.
    EXPECT_TRUE(WriteWaveformFile(path, Settings(50, 4000, 0, 0.0), store.data(), message,
                                  SyncMode::kUnsynced));
    return path;
  }

  // Holds what the test last put there; MakeSquare overwrites the first 4000 samples. Call it
  // before computing expected values from the store.
  SampleStore store;
};

// Sends the tool's JSON through a Python script that prints key=value lines, then builds the same
// table from the library functions over the samples in memory. Start and end are given in
// different forms on purpose, a time and a sample number.
TEST_F(MeasureCommand, JsonReadByPythonEqualsTheWindowsTexts) {
  const std::string file = MakeSquare("sq.zdw");
  const test::ShellRun run = test::RunShell(
      std::string(KTV58_PROGRAM) + " measure '" + file + "' --from 0.5s --to 3000 --json | " +
          test::kSystemPython + " " + KTV_CLIENT_SCRIPTS + "/measure_json.py",
      folder());
  ASSERT_EQ(run.code, 0) << run.err;
  std::map<std::string, std::string> texts;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    // Splits at the first '=', so a value may hold further ones. A line without any becomes both
    // key and value, since npos + 1 wraps to 0, and then shows up as an unexpected entry in the
    // comparison.
    texts[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
  }
  // The window's functions over the same samples: 0.5 s is sample 500, to sample 3000.
  const MemorySamples source(store.data(), 4000);
  const Selection selection{500, 3000};
  SelectionStatistics statistics;
  FileError error;
  // Has to come before MeasureTiming, which takes the statistics filled in here.
  ASSERT_TRUE(MeasureSelection(source, selection, statistics, error));
  TimingMeasurements timing;
  ASSERT_TRUE(MeasureTiming(source, SampleClock{50, 0}, selection, statistics, timing, error));
  const SummaryTexts summary = SelectionTexts(statistics);
  const TimingTexts t = MakeTimingTexts(timing);
  SummaryTexts whole;
  // The recording.* texts cover all 4000 samples whatever --from and --to say, so they are
  // computed without the selection.
  ASSERT_TRUE(MakeSummaryTexts(store.data(), 4000, whole));
  const std::map<std::string, std::string> expected = {
      {"selection.dc_average", summary.dcAverage},
      {"selection.ac_rms", summary.acRms},
      {"selection.maximum", summary.maximum},
      {"selection.minimum", summary.minimum},
      {"selection.peak_to_peak", summary.peakToPeak},
      {"selection.level", t.level},
      {"selection.periods", t.periods},
      {"selection.frequency", t.frequency},
      {"selection.period", t.period},
      {"selection.positive_width", t.positiveWidth},
      {"selection.negative_width", t.negativeWidth},
      {"selection.duty_cycle", t.dutyCycle},
      {"selection.rise_time", t.riseTime},
      {"selection.rises", t.rises},
      {"selection.fall_time", t.fallTime},
      {"selection.falls", t.falls},
      {"recording.dc_average", whole.dcAverage},
      {"recording.ac_rms", whole.acRms},
      {"recording.maximum", whole.maximum},
      {"recording.minimum", whole.minimum},
      {"recording.peak_to_peak", whole.peakToPeak},
  };
  // Comparing whole maps also catches a text that is missing from the JSON output or one that was
  // added without being listed here.
  EXPECT_EQ(texts, expected);
  // Both sides above come from the same formatting functions, so this fixed text checks them
  // against a known answer: 1000 Hz / 40 samples is 25 Hz. It stays after the map comparison
  // because operator[] would insert a missing key.
  EXPECT_EQ(texts["selection.frequency"], "25.0000 Hz");
}

// Covers both ways a WAV gets its sample rate: one recorded by the tool at 1 kHz, where 0.5 s is
// sample 500, and one from another program at a rate outside the instrument's dividers.
TEST_F(MeasureCommand, ReadsAWavAndASoxWavAtItsOwnRate) {
  const std::string wav = Path("run.wav");
  ASSERT_EQ(test::RunTool({"record", "--clock", "1kHz", "--count", "3000", "-o", wav,
                           "--simulate=signal=square:2V:10Hz,pace=max"})
                .code,
            0);
  const test::ToolRun run = test::RunTool({"measure", wav, "--from", "0.5s"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.out.find("selection_first_sample: 500\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("frequency: 10.0000 Hz\n"), std::string::npos) << run.out;
  // 44.1 kHz, a rate no divider of 50 kHz gives, written by sox: 0.25 s of a 441 Hz sine.
  const std::string sox = Path("sox.wav");
  ASSERT_EQ(test::RunShell(
                "sox -n -r 44100 -e floating-point -b 32 -c 1 '" + sox + "' synth 0.25 sine 441",
                folder())
                .code,
            0);
  // At 44.1 kHz, 0.2 s is sample 8820 and a 441 Hz cycle takes exactly 100 samples. Were the file
  // taken for a 50 kHz one, the same checks would see 10000 and 500 Hz.
  const test::ToolRun own = test::RunTool({"measure", sox, "--to", "0.2s"});
  ASSERT_EQ(own.code, 0) << own.err;
  EXPECT_NE(own.out.find("selection_last_sample: 8820\n"), std::string::npos) << own.out;
  EXPECT_NE(own.out.find("frequency: 441.000 Hz\n"), std::string::npos) << own.out;
}

// Three equal samples never cross a mid level, so there is no frequency, while the average still
// exists. JSON must give null for the number, a dash for the text and the reason beside them; the
// plain output shows the dash and the reason too.
TEST_F(MeasureCommand, WhatCannotBeMeasuredIsNullWithItsReason) {
  const std::string file = MakeWaveform("flat.zdw", Settings(1, 3, 0, 0.0), {0.5, 0.5, 0.5});
  // The doubled backslash leaves the escape for Python to decode. Comparing the dash inside Python
  // prints only True, so the expected output does not depend on the encoding of Python's standard
  // output.
  const test::ShellRun run = test::RunShell(
      std::string(KTV58_PROGRAM) + " measure '" + file + "' --json | " + test::kSystemPython +
          " -c 'import json,sys; d=json.load(sys.stdin)[\"selection\"]; "
          "print(d[\"frequency_hz\"], d[\"texts\"][\"frequency\"] == \"\\u2014\", "
          "d[\"reasons\"][\"frequency\"], d[\"dc_average_v\"])'",
      folder());
  ASSERT_EQ(run.code, 0) << run.err;
  // The closing 0.5 is the fourth printed value, the DC average, and not part of the reason, which
  // ends at "mid level".
  EXPECT_EQ(run.out,
            "None True the selection is flat: fewer than two crossings of the mid level 0.5\n");
  const test::ToolRun text = test::RunTool({"measure", file});
  EXPECT_EQ(text.code, 0);
  EXPECT_NE(text.out.find("frequency: \u2014 (the selection is flat"), std::string::npos);
}

// Status 2 stands for arguments that are refused, including positions outside the 4 s recording;
// status 1 for valid arguments whose work fails, such as a file that cannot be opened. Positions 7
// to 7 parse well and fail only when the spectrum is computed, hence 1.
TEST_F(MeasureCommand, RefusalsSayWhyWithTheirExitStatus) {
  const std::string file = MakeSquare("sq.zdw");
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* said;
  } cases[] = {
      {{"measure", file, "--from", "5s"}, 2, "--from '5s' lies beyond the recording's end (4 S)"},
      {{"measure", file, "--to", "1.5"}, 2, "--to '1.5' is neither a sample position"},
      {{"measure", file, "--bogus"}, 2, "usage: ktv58 measure"},
      {{"measure", Path("missing.zdw")}, 1, kFileOpenError},
      {{"spectrum", file}, 2, "-o OUT.csv, OUT.png or OUT.svg is needed"},
      {{"spectrum", file, "-o", Path("s.jpg")}, 2, "the spectrum is written as .csv"},
      {{"spectrum", file, "--window", "kaiser", "-o", "-"},
       2,
       "--window 'kaiser' is none of rectangular, hann, flattop, blackman-harris"},
      {{"spectrum", file, "--points", "1000", "-o", "-"}, 2, "is not a power of two"},
      {{"spectrum", file, "--from", "7", "--to", "7", "-o", "-"},
       1,
       "the selection holds fewer than two samples"},
      {{"spectrum", file, "-o", Path("no/such/folder.csv")}, 1, kFileOpenError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const test::ToolRun run = test::RunTool(c.args);
    EXPECT_EQ(run.code, c.code);
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
  }
  // Only the input may be left in the folder: no refused command creates its output.
  EXPECT_EQ(Names(), std::vector<std::string>{"sq.zdw"});
}

TEST_F(MeasureCommand, SpectrumCsvHoldsEveryBinAndThePeak) {
  // 1 V rms at 1 kHz sampled at 50 kHz: bin 82 of 4096 is 1000.98 Hz, the nearest.
  for (int i = 0; i < 8192; ++i) {
    // An amplitude of sqrt(2) has an RMS value of 1 V, which is 0 dBV, the level the peak is
    // checked against below.
    store[static_cast<std::size_t>(i)] =
        std::sqrt(2.0) * std::sin(2 * 3.141592653589793 * 1000.0 * i / 50000.0);
  }
  std::string message;
  const std::string file = Path("tone.zdw");
  ASSERT_TRUE(WriteWaveformFile(file, Settings(1, 8192, 0, 0.0), store.data(), message,
                                SyncMode::kUnsynced));
  const std::string csv = Path("s.csv");
  const test::ToolRun run = test::RunTool({"spectrum", file, "--points", "4096", "-o", csv});
  ASSERT_EQ(run.code, 0) << run.err;
  // Segments of 4096 points overlap by half, so 8192 samples hold three, starting at 0, 2048 and
  // 4096.
  EXPECT_NE(run.out.find("segments: 3\n"), std::string::npos) << run.out;
  // No --window was given, so this pins the default.
  EXPECT_NE(run.out.find("window: flattop\n"), std::string::npos);
  // Bins are 50000 / 4096 = 12.21 Hz apart, so the 12.3 Hz limit lets the peak be off by about one
  // bin. The row count is 4096 / 2 + 1 = 2049, with both 0 Hz and 25 kHz included.
  const test::ShellRun read = test::RunShell(
      std::string(test::kSystemPython) + " -c 'import pandas; d = pandas.read_csv(\"" + csv +
          "\"); "
          "p = d.loc[d.level_dbv.idxmax()]; print(len(d), abs(p.frequency_hz - 1000) < 12.3, "
          "abs(p.level_dbv) < 0.1)'",
      folder());
  ASSERT_EQ(read.code, 0) << read.err;
  EXPECT_EQ(read.out, "2049 True True\n");
}

// The spectrum goes where the other commands' outputs go: a path that is not a regular file
// takes CSV and gets it as it is, alone on standard output; a write that fails says why.
TEST_F(MeasureCommand, SpectrumGoesToAnyPathTheSystemCanOpen) {
  for (int i = 0; i < 4096; ++i) {
    store[static_cast<std::size_t>(i)] = std::sin(0.3 * i);
  }
  std::string message;
  const std::string file = Path("tone.zdw");
  ASSERT_TRUE(WriteWaveformFile(file, Settings(1, 4096, 0, 0.0), store.data(), message,
                                SyncMode::kUnsynced));
  const std::string spectrum = "'" KTV58_PROGRAM "' spectrum '" + file + "' --points 1024 -o ";
  // An ordinary file gives the reference; every target that can be read back must receive exactly
  // these bytes.
  ASSERT_EQ(test::RunShell(spectrum + "'" + Path("ref.csv") + "'", folder()).code, 0);
  const std::string csv = ReadFile(Path("ref.csv"));
  ASSERT_TRUE(csv.starts_with("frequency_hz,level_dbv\r\n"));
  const std::string fifo = Path("fifo");
  // Opening a FIFO for writing blocks until a reader opens it, so its case starts cat in the
  // background first. The wait lets cat finish its copy before the test reads it, and the timeout
  // ends cat if nothing ever comes.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::string target;
    std::string around;  // {} stands for the command
    int code;
    std::string err;
    // Empty for the devices that keep nothing to read back.
    std::string got;  // where the CSV lands
  } cases[] = {
      {"/dev/stdout", "{} > '" + Path("redirected") + "'", 0, "", Path("redirected")},
      {fifo, "timeout 20 cat '" + fifo + "' > '" + Path("from-fifo") + "' & {}; wait", 0, "",
       Path("from-fifo")},
      {"/dev/null", "{}", 0, "", ""},
      {"/dev/full", "{}", 1,
       std::string(kFileWriteError) + "\ncannot write '/dev/full': no space left on device\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    std::string line = c.around;
    // Replaces the two characters of the placeholder with the full command, its target quoted for
    // the shell.
    line.replace(line.find("{}"), 2, spectrum + "'" + c.target + "'");
    const test::ShellRun run = test::RunShell("( " + line + " )", folder());
    EXPECT_EQ(run.code, c.code);
    EXPECT_EQ(run.err, c.err);
    if (!c.got.empty()) {
      // Equality also shows that the /dev/stdout case mixes no summary line into the CSV.
      EXPECT_EQ(ReadFile(c.got), csv);
    }
  }
}

// Gives the same samples to the tool, as a WAV, and to a numpy script, as raw floats, and lets the
// script compare the two spectra.
TEST_F(MeasureCommand, SpectrumEqualsNumpysRfftInEveryBin) {
  // Noise under a tone, as float32 samples sox makes a WAV of at 50 kHz (within its full
  // scale of 1); numpy reads the same floats. Every bin then has a level to compare.
  std::vector<float> samples(70000);
  // The fixed seed and the wrapping 64-bit arithmetic produce the same noise on every run.
  uint64_t state = 5;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // The shift keeps the top 53 bits, which a double holds exactly; dividing by 2^53 and
    // subtracting 0.5 gives values from -0.5 up to but not including 0.5. The sum below therefore
    // stays within 0.525, inside full scale.
    const double noise = static_cast<double>(state >> 11) / 9007199254740992.0 - 0.5;
    samples[i] = static_cast<float>(
        0.05 * noise + 0.5 * std::sin(2 * 3.141592653589793 * 0.01234 * static_cast<double>(i)));
  }
  const std::string raw = Path("noise.f32");
  {
    std::FILE* file = std::fopen(raw.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(samples.data(), sizeof(float), samples.size(), file), samples.size());
    // Buffered samples may reach the file only on closing, so the result is checked and sox starts
    // after it.
    ASSERT_EQ(std::fclose(file), 0);
  }
  const std::string wav = Path("noise.wav");
  // Raw floats carry no header, so the sample type, rate and channel count must be given for the
  // input.
  ASSERT_EQ(
      test::RunShell("sox -t f32 -r 50000 -c 1 '" + raw + "' -e floating-point -b 32 '" + wav + "'",
                     folder())
          .code,
      0);
  struct Case {
    const char* window;
    const char* points;
    // The script's whole output. Bins are points / 2 + 1, so 131072 gives 65537. For 16384 points,
    // seven segments start at 0 to 49152 and end by sample 65536; the eighth starts at 53616 to
    // reach the end at 70000.
    const char* numpySays;
  } cases[] = {
      // One transform of 2^17 points, padded from 70,000 samples.
      {"rectangular", "131072", "65537 bins, 1 segments, within 0.01 dB\n"},
      // Welch: 2^14 points every 8192 samples, and one more ending at the last.
      {"hann", "16384", "8193 bins, 8 segments, within 0.01 dB\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window);
    const std::string csv = Path(std::string(c.window) + ".csv");
    const test::ToolRun run =
        test::RunTool({"spectrum", wav, "--window", c.window, "--points", c.points, "-o", csv});
    ASSERT_EQ(run.code, 0) << run.err;
    const test::ShellRun numpy = test::RunShell(
        std::string(test::kSystemPython) + " " + KTV_CLIENT_SCRIPTS + "/spectrum_numpy.py '" + raw +
            "' '" + csv + "' " + c.window + " " + c.points,
        folder());
    ASSERT_EQ(numpy.code, 0) << numpy.err;
    EXPECT_EQ(numpy.out, c.numpySays);
  }
}

}  // namespace
}  // namespace ktv
