// Our WAV, RF64, sigrok and CSV files as programs nobody here wrote read them: sox, numpy,
// sigrok-cli and pandas, all from Debian (tools/install-deps).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "CliFixture.h"
#include "ClientChecks.h"
#include "files/SampleFileReader.h"
#include "files/SampleWriter.h"
#include "tests/files/ShellRun.h"

namespace ktv {
namespace {

using test::RunShell;
using test::RunTool;
using test::ToolRun;

class RealClients : public test::CliFixture {
 protected:
  // Skips (visibly) where a client cannot be run.
  bool Have(const std::string& check, const char* what) {
    if (RunShell(check, folder()).code != 0) {
      missing_ = what;
      return false;
    }
    return true;
  }
  // The samples of a file as our reader gives them, and written raw (little-endian doubles)
  // for the Python side to compare with.
  std::vector<double> Samples(const std::string& path, const std::string& raw = "") {
    SampleFileReader reader;
    FileError error;
    EXPECT_TRUE(reader.Open(path, error));
    std::vector<double> samples(static_cast<std::size_t>(reader.count()));
    std::size_t at = 0;
    for (std::size_t got = 1; got != 0 && at <= samples.size(); at += got) {
      EXPECT_TRUE(reader.Read(samples.data() + at, samples.size() - at, got, error));
    }
    if (!raw.empty()) {
      std::ofstream(raw, std::ios::binary)
          .write(reinterpret_cast<const char*>(samples.data()),
                 static_cast<std::streamsize>(samples.size() * sizeof(double)));
    }
    return samples;
  }
  // A 10 kHz recording of a signal inside +-1 V (sox scales floats to that range).
  std::string RecordWav(const std::string& name, const char* bits) {
    const std::string path = Path(name);
    const ToolRun run =
        RunTool({"record", "--clock", "10kHz", "--count", "30000", "--bits", bits, "-o", path,
                 "--serial", "1001", "--simulate=signal=sine:800mV:50Hz+noise:10mV,pace=max"});
    EXPECT_EQ(run.code, kExitSuccess) << run.err;
    return path;
  }
  // The same samples as an RF64 file: the writer's 4 GiB threshold lowered to a page.
  std::string WriteRf64(const std::vector<double>& samples) {
    SampleFileOptions options;
    options.rf64Threshold = 4096;
    RecordingInfo info;
    info.clockDivider = 5;
    const auto writer = MakeSampleWriter(SampleFileKind::kWav, info, options);
    const std::string path = Path("rf64.wav");
    EXPECT_TRUE(writer->Open(path) && writer->Append(samples.data(), samples.size()) &&
                writer->Finish());
    EXPECT_EQ(ReadFile(path).substr(0, 4), "RF64");
    return path;
  }
  // A 32-bit and a 64-bit recording, and the 32-bit samples as RF64.
  std::vector<std::string> WavFiles() {
    const std::string f32 = RecordWav("f32.wav", "32");
    return {f32, RecordWav("f64.wav", "64"), WriteRf64(Samples(f32))};
  }
  // One of the client scripts beside this test, run by the system's Python.
  test::ShellRun Python(const std::string& script, const std::vector<std::string>& args) {
    std::string command =
        std::string(test::kSystemPython) + " -W error '" + KTV_CLIENT_SCRIPTS + "/" + script + "'";
    for (const std::string& arg : args)
      command += " '" + arg + "'";
    return RunShell(command, folder());
  }

  const char* missing_ = nullptr;
};

TEST_F(RealClients, SoxReadsOurWavAndRf64Files) {
  if (!Have("sox --version", "sox"))
    GTEST_SKIP() << missing_ << " is not installed";
  for (const std::string& file : WavFiles()) {
    SCOPED_TRACE(file);
    const std::vector<double> samples = Samples(file);
    ASSERT_EQ(samples.size(), 30000u);
    test::ExpectSoxReads(file, 10000, samples, folder());
  }
}

// numpy on the data chunk (clients/read_wav.py), as a user's script reads the float WAV
// files that Python's wave module cannot. Debian's scipy reader knows no RF64 and would
// bring a few hundred megabytes of build dependencies into every CI run.
TEST_F(RealClients, NumpyReadsOurWavAndRf64FilesWithTheSameValues) {
  if (!Have(std::string(test::kSystemPython) + " -c 'import numpy'", "python3-numpy"))
    GTEST_SKIP() << missing_ << " is not installed";
  for (const std::string& file : WavFiles()) {
    SCOPED_TRACE(file);
    const std::vector<double> samples = Samples(file);
    ASSERT_EQ(samples.size(), 30000u);
    test::ExpectNumpyReads(file, 10000, file == Path("f64.wav") ? "float64" : "float32", samples,
                           folder());
  }
}

// The lines of info that name the instrument and the start, as one text.
std::string SerialAndStartLines(const std::string& info) {
  std::string lines;
  std::istringstream in(info);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("serial: ") || line.starts_with("start_time: ")) {
      lines += line + "\n";
    }
  }
  return lines;
}

// A session made from a waveform file and from a WAV that names its instrument and start,
// of one piece, of a piece of exactly 2^20 samples, and of two pieces (the second of one
// sample): sigrok-cli reads every sample across the pieces, in order, and info the same
// serial and start as from the file it was made from.
TEST_F(RealClients, SigrokCliReadsOurSessionFiles) {
  if (!Have("sigrok-cli --version", "sigrok-cli"))
    GTEST_SKIP() << missing_ << " is not installed";
  const struct {
    const char* name;
    const char* count;
    bool named;  // the recording names its instrument and its start
  } inputs[] = {{"in.zdw", "3000", false},
                {"in.wav", "3000", true},
                {"in.wav", "1048576", true},
                {"in.wav", "1048577", true}};
  for (const auto& input : inputs) {
    SCOPED_TRACE(std::string(input.name) + " of " + input.count);
    const std::string recording = Path(input.name);
    const ToolRun recorded =
        RunTool({"record", "--clock", "2.5kHz", "--count", input.count, "-o", recording, "--serial",
                 "4242", "--simulate=serial=4242,counter,pace=max"});
    ASSERT_EQ(recorded.code, kExitSuccess) << recorded.err;
    const std::string session = Path("out.sr");
    const ToolRun exported = RunTool({"export", recording, "-o", session});
    ASSERT_EQ(exported.code, kExitSuccess) << exported.err;
    test::ExpectSigrokShows(session, 2500, std::stoull(input.count), folder());
    const test::ShellRun csv = RunShell("sigrok-cli -i '" + session + "' -O csv", folder());
    ASSERT_EQ(csv.code, 0) << csv.err;
    const std::vector<double> samples = Samples(recording);
    std::istringstream lines(csv.out);
    std::vector<double> values;
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && (std::isdigit(static_cast<unsigned char>(line[0])) || line[0] == '-')) {
        values.push_back(std::atof(line.c_str()));
      }
    }
    ASSERT_EQ(std::to_string(samples.size()), input.count);
    ASSERT_EQ(values.size(), samples.size());
    // sigrok-cli prints six significant digits.
    for (std::size_t i = 0; i < values.size(); ++i) {
      ASSERT_NEAR(values[i], static_cast<float>(samples[i]), 5e-6 * std::abs(samples[i]) + 1e-6)
          << i;
    }
    const std::string from = SerialAndStartLines(RunTool({"info", recording}).out);
    EXPECT_EQ(from.starts_with("serial: 4242\nstart_time: 20"), input.named) << from;
    EXPECT_EQ(SerialAndStartLines(RunTool({"info", session}).out), from);
  }
}

// A recording stopped before its first sample: the session still has its one (empty)
// piece, so sigrok-cli reads it without a warning.
TEST_F(RealClients, SigrokCliReadsASessionOfNoSamples) {
  if (!Have("sigrok-cli --version", "sigrok-cli"))
    GTEST_SKIP() << missing_ << " is not installed";
  RecordingInfo info;
  info.clockDivider = 1;
  const auto writer = MakeSampleWriter(SampleFileKind::kWav, info, {});
  const std::string wav = Path("none.wav");
  ASSERT_TRUE(writer->Open(wav) && writer->Finish());
  const std::string session = Path("none.sr");
  const ToolRun exported = RunTool({"export", wav, "-o", session});
  ASSERT_EQ(exported.code, kExitSuccess) << exported.err;
  test::ExpectSigrokShows(session, 50000, 0, folder());
}

TEST_F(RealClients, PandasReadsTimeAndHeaderCsv) {
  if (!Have(std::string(test::kSystemPython) + " -c 'import pandas'", "python3-pandas"))
    GTEST_SKIP() << missing_ << " is not installed";
  const std::string wav = RecordWav("in.wav", "64");
  const std::string csv = Path("out.csv");
  const ToolRun exported = RunTool({"export", wav, "-o", csv, "--time", "--header"});
  ASSERT_EQ(exported.code, kExitSuccess) << exported.err;
  const std::string raw = Path("expected.f64");
  Samples(wav, raw);
  const test::ShellRun run = Python("read_csv.py", {csv, raw, "10000"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, "['time_s', 'volts'] [dtype('float64'), dtype('float64')] 30000 True True\n");
}

// A WAV sox wrote at 44.1 kHz, a rate of its own: info names it and the whole duration, and
// the CSV's time column, read by pandas, holds each sample's i / 44100 s to the nanosecond.
TEST_F(RealClients, SoxsWavAtARateOfItsOwnIsShownAndTimedByThatRate) {
  if (!Have("sox --version", "sox") ||
      !Have(std::string(test::kSystemPython) + " -c 'import pandas'", "python3-pandas"))
    GTEST_SKIP() << missing_ << " is not installed";
  const std::string wav = Path("sox.wav");
  const test::ShellRun made = RunShell(
      "sox -n -r 44100 -e floating-point -b 32 -c 1 '" + wav + "' synth 0.5 sine 441", folder());
  ASSERT_EQ(made.code, 0) << made.err;
  const ToolRun info = RunTool({"info", wav});
  ASSERT_EQ(info.code, kExitSuccess) << info.err;
  for (const char* line : {"clock: 44100Hz\n", "sample_count: 22050\n", "total_time: 500 mS\n"}) {
    EXPECT_NE(info.out.find(line), std::string::npos) << line << " missing from\n" << info.out;
  }
  const std::string csv = Path("out.csv");
  const ToolRun exported = RunTool({"export", wav, "-o", csv, "--time", "--header"});
  ASSERT_EQ(exported.code, kExitSuccess) << exported.err;
  EXPECT_NE(ReadFile(csv).find("\r\n0.000022676,"), std::string::npos);
  const std::string raw = Path("expected.f64");
  Samples(wav, raw);
  const test::ShellRun run = Python("read_csv.py", {csv, raw, "44100", "5.000001e-10"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, "['time_s', 'volts'] [dtype('float64'), dtype('float64')] 22050 True True\n");
}

}  // namespace
}  // namespace ktv
