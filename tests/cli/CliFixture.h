#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "cli/CommandTable.h"
#include "files/WaveformFile.h"
#include "tests/files/TempFolder.h"

namespace ktv::test {

// The tool run in this process: exit code and both output streams.
struct ToolRun {
  int code;
  std::string out;
  std::string err;
};

inline ToolRun RunTool(const std::vector<std::string>& args) {
  std::ostringstream out;
  std::ostringstream err;
  CliIo io{out, err, -1};
  const int code = RunCli(args, io);
  return {code, out.str(), err.str()};
}

// A temporary folder with waveform files made by the writer.
class CliFixture : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return folder_.Path(name); }
  const TempFolder& folder() const { return folder_; }
  std::vector<std::string> Names() const { return folder_.Names(); }

  // The sample list must fit in the store, and its length is not compared with
  // settings.sampleCount. A failed write is recorded with EXPECT_TRUE, as ASSERT_TRUE cannot be
  // used in a function that returns a value.
  std::string MakeWaveform(const std::string& name, const AcquisitionSettings& settings,
                           std::initializer_list<double> samples) {
    SampleStore store;
    std::size_t i = 0;
    for (double v : samples) {
      store[i++] = v;
    }
    std::string message;
    const std::string path = Path(name);
    EXPECT_TRUE(WriteWaveformFile(path, settings, store.data(), message, SyncMode::kUnsynced));
    return path;
  }

  // The counter pattern at 50 kHz, `count` samples recorded by the tool as fast as it reads.
  std::string RecordCounter(const std::string& name, const std::string& count) {
    const std::string path = Path(name);
    const ToolRun run = RunTool({"record", "--clock", "50kHz", "--count", count, "-o", path,
                                 "--simulate=counter,pace=max"});
    EXPECT_EQ(run.code, kExitSuccess) << run.err;
    return path;
  }

  static std::string ReadFile(const std::string& path) { return ReadBytes(path); }

  static AcquisitionSettings Settings(int32_t divider, int32_t count, uint8_t mode,
                                      double threshold) {
    AcquisitionSettings settings;
    settings.clockDivider = divider;
    settings.sampleCount = count;
    settings.triggerMode = mode;
    settings.triggerThreshold = threshold;
    return settings;
  }

 private:
  // GoogleTest builds a new fixture object for each test, so file names can recur between tests.
  TempFolder folder_;
};

}  // namespace ktv::test
