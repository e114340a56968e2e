#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "CliFixture.h"
#include "files/FileMessages.h"

namespace ktv {
namespace {

class CliProcess : public test::CliFixture {
 protected:
  // Runs the built program through the shell with stdout and stderr in files.
  int RunProgram(const std::string& arguments, const std::string& environment = "") {
    const std::string command = environment + " '" KTV58_PROGRAM "' " + arguments + " >'" +
                                Path("stdout") + "' 2>'" + Path("stderr") + "'";
    const int status = std::system(command.c_str());
    out_ = ReadFile(Path("stdout"));
    err_ = ReadFile(Path("stderr"));
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string out_;
  std::string err_;
};

TEST_F(CliProcess, VersionAndUsageExitCodes) {
  EXPECT_EQ(RunProgram("--version"), 0);
  EXPECT_EQ(out_, "ktv58 2.0\n");
  EXPECT_EQ(RunProgram(""), 2);
  EXPECT_EQ(out_, "");
  EXPECT_NE(err_.find("usage: ktv58"), std::string::npos);
}

TEST_F(CliProcess, ExportToStandardOutput) {
  const std::string path = MakeWaveform("e.zdw", Settings(1, 2, 0, 0.0), {0.125, -3.0});
  EXPECT_EQ(RunProgram("export '" + path + "' -o -"), 0);
  EXPECT_EQ(out_, "0.12500\r\n-3.00000\r\n");
  EXPECT_EQ(err_, "");
  EXPECT_EQ(RunProgram("export '" + path + "' -o - --time --header"), 0);
  EXPECT_EQ(out_, "time_s,volts\r\n0,0.12500\r\n0.00002,-3.00000\r\n");
}

// The program's own message, then its cause in English whatever the locale;
// scripts may ask for the message alone.
TEST_F(CliProcess, FailureIsTheMessageThenItsCauseOnStandardError) {
  const std::string missing = Path("missing.zdw");
  const std::string twoLines =
      std::string(kFileOpenError) + "\ncannot open '" + missing + "': no such file or directory\n";
  EXPECT_EQ(RunProgram("info '" + missing + "'"), 1);
  EXPECT_EQ(err_, twoLines);
  EXPECT_EQ(out_, "");
  EXPECT_EQ(RunProgram("info '" + missing + "'", "LC_ALL=de_DE.UTF-8 LANGUAGE=de"), 1);
  EXPECT_EQ(err_, twoLines);
  const std::string oneLine = std::string(kFileOpenError) + "\n";
  EXPECT_EQ(RunProgram("--plain-errors info '" + missing + "'"), 1);
  EXPECT_EQ(err_, oneLine);
  EXPECT_EQ(RunProgram("info '" + missing + "'", "KTV58_PLAIN_ERRORS=1"), 1);
  EXPECT_EQ(err_, oneLine);
  EXPECT_EQ(RunProgram("info '" + missing + "'", "KTV58_PLAIN_ERRORS=0"), 1);
  EXPECT_EQ(err_, twoLines);
}

TEST_F(CliProcess, ADecimalCommaLocaleChangesNoNumber) {
  const std::string path = MakeWaveform("f.zdw", Settings(1, 123, 1, 1.5), {0.5});
  EXPECT_EQ(RunProgram("info '" + path + "'", "LC_ALL=de_DE.UTF-8"), 0);
  EXPECT_NE(out_.find("threshold: 1.50000\n"), std::string::npos) << out_;
  EXPECT_NE(out_.find("total_time: 2.46 mS\n"), std::string::npos) << out_;
  EXPECT_EQ(out_.find(','), std::string::npos) << out_;
}

}  // namespace
}  // namespace ktv
