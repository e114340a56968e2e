// What a power cut or a kill at any moment leaves of every file we write: each change the
// writers make is logged, and every state the disk could then hold is rebuilt and opened. A
// recording opens with at least its last checkpoint and at most what a sync made durable,
// every sample right (in our reader and in sox); a replaced file is the old one or the whole
// new one. KTV_CRASH_SWEEP=long tries many more states (make soak).
#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <set>

#include "CrashChecks.h"
#include "TempFolder.h"

namespace ktv {
namespace {

using test::CrashState;
using test::ScriptedFileOperations;
using test::TempFolder;

const std::vector<std::size_t> kPieces = test::SweepFromEnvironment().recordingPieces;

std::size_t Total(const std::vector<std::size_t>& pieces) {
  std::size_t total = 0;
  for (std::size_t piece : pieces) {
    total += piece;
  }
  return total;
}

// Sweeps the states of a recording's log; gives the first faults found and how many states.
struct Sweep {
  std::vector<std::string> faults;
  std::size_t states = 0;
};

Sweep SweepRecording(const test::RecordingFormat& format, const test::RecordingRun& run,
                     const std::vector<double>& samples, bool killed) {
  const auto old = run.initial.find(format.file);
  const std::optional<std::string> before =
      old != run.initial.end() ? std::optional<std::string>(old->second) : std::nullopt;
  TempFolder scratch;
  Sweep sweep;
  std::set<std::string> soxRead;
  const auto visit = [&](const CrashState& state) {
    const std::string fault =
        test::RecordingStateFault(format, state, samples, before, scratch.path(), killed, soxRead);
    if (!fault.empty()) {
      sweep.faults.push_back(fault);
    }
    return sweep.faults.size() < 3;
  };
  sweep.states = killed ? test::ForEachKillState(run.initial, run.log, 4096, visit)
                        : test::ForEachPowerCutState(run.initial, run.log,
                                                     test::SweepFromEnvironment(), visit);
  return sweep;
}

TEST(CrashConsistency, EveryPowerCutOrKillOfARecordingLeavesItsDurableSamples) {
  const std::vector<double> samples = test::TestSignal(Total(kPieces));
  for (const test::RecordingFormat& format : test::RecordingFormats()) {
    SCOPED_TRACE(format.name);
    TempFolder folder;
    // A recording over an older file of that name, which it replaces once it is valid.
    test::WriteBytes(folder.Path(format.file), "an older file");
    ScriptedFileOperations operations(folder.path());
    const test::RecordingRun run =
        test::RunRecording(format, operations, folder.path(), samples, kPieces);
    ASSERT_TRUE(run.finished);
    for (const bool killed : {false, true}) {
      SCOPED_TRACE(killed ? "kill" : "power cut");
      const Sweep sweep = SweepRecording(format, run, samples, killed);
      EXPECT_GT(sweep.states, run.log.size());
      EXPECT_EQ(sweep.faults, std::vector<std::string>{});
    }
  }
}

// A recording that a failed sync or a full disk ends: every crash, before the failure or in
// the clean-up after it, leaves the samples that a sync made durable.
TEST(CrashConsistency, ARecordingEndedByAFailureKeepsItsDurableSamplesThroughAnyCrash) {
  const std::vector<double> samples = test::TestSignal(Total(kPieces));
  const struct {
    const char* name;
    test::Call call;
    int index;
    int error;
  } failures[] = {
      {"data sync", test::Call::kSyncData, 3, EIO},
      {"header sync", test::Call::kSyncData, 4, ENOSPC},
      {"final sync", test::Call::kSync, 2, EDQUOT},
      {"write", test::Call::kWriteAt, 5, ENOSPC},
  };
  for (const test::RecordingFormat& format : test::RecordingFormats()) {
    for (const auto& failure : failures) {
      SCOPED_TRACE(std::string(format.name) + " " + failure.name);
      TempFolder folder;
      ScriptedFileOperations operations(folder.path());
      operations.FailAt(failure.call, failure.index, failure.error);
      const test::RecordingRun run =
          test::RunRecording(format, operations, folder.path(), samples, kPieces);
      ASSERT_TRUE(run.opened);
      ASSERT_FALSE(run.finished) << "the failure was not reported";
      const Sweep sweep = SweepRecording(format, run, samples, false);
      EXPECT_EQ(sweep.faults, std::vector<std::string>{});
    }
  }
}

// Save, CSV export and export, over an older file and to a new name, with unnamed new files
// and without them: every crash leaves the old file or the whole new one, and the new one
// once the writer has returned.
TEST(CrashConsistency, EveryPowerCutOrKillOfAReplaceLeavesTheOldFileOrTheWholeNewOne) {
  for (const test::ReplacingWriter& writer : test::ReplacingWriters()) {
    for (const bool existed : {true, false}) {
      for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(std::string(writer.name) + (existed ? " over a file" : " to a new name") +
                     (unnamed ? "" : ", no unnamed files"));
        TempFolder folder;
        const std::string path = folder.Path(writer.file);
        std::optional<std::string> before;
        if (existed) {
          before = "the previous file\r\n";
          test::WriteBytes(path, *before);
        }
        const auto initial = test::FolderFiles(folder.path());
        ScriptedFileOperations operations(folder.path());
        if (!unnamed) {
          operations.RefuseUnnamedFiles();
        }
        ASSERT_EQ(writer.write(path, operations), "");
        const std::string after = test::ReadBytes(path);
        const std::vector<test::FileOp> log = operations.Log();
        std::vector<std::string> faults;
        const auto visit = [&](const CrashState& state) {
          std::string fault = test::ReplaceStateFault(state, writer.file, before, after);
          // Once the writer has said the file is saved, no crash may take it back.
          const auto found = state.files.find(writer.file);
          if (fault.empty() && state.crashPoint == log.size() &&
              (found == state.files.end() || found->second != after)) {
            fault = "a crash after the save was reported done leaves " +
                    std::string(found == state.files.end() ? "no file" : "the old file") + " (" +
                    state.what + ")";
          }
          if (!fault.empty()) {
            faults.push_back(fault);
          }
          return faults.size() < 3;
        };
        EXPECT_GT(test::ForEachPowerCutState(initial, log, test::SweepFromEnvironment(), visit),
                  log.size());
        EXPECT_GT(test::ForEachKillState(initial, log, 4096, visit), log.size());
        EXPECT_EQ(faults, std::vector<std::string>{});
      }
    }
  }
}

}  // namespace
}  // namespace ktv
