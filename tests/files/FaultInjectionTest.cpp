// Every writer with each of its system calls made to fail, to be interrupted or to write
// short: a failure is reported with its reason and leaves the previous file (a replace) or
// exactly what a sync made durable (a recording); an interruption or a short write changes
// no byte of the result.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <optional>
#include <set>

#include "CrashChecks.h"
#include "TempFolder.h"
#include "files/SampleFileReader.h"
#include "files/SigrokSession.h"
#include "tests/MessageLines.h"

namespace ktv {
namespace {

using test::Call;
using test::CallRecord;
using test::ScriptedFileOperations;
using test::TempFolder;

const int kErrors[] = {EIO, ENOSPC, EDQUOT};
const std::vector<std::size_t> kPieces = {700, 640, 900, 300};
constexpr const char* kPrevious = "the previous file\r\n";

std::vector<CallRecord> CleanCalls(const test::ReplacingWriter& writer) {
  TempFolder folder;
  test::WriteBytes(folder.Path(writer.file), kPrevious);
  ScriptedFileOperations operations(folder.path());
  EXPECT_EQ(writer.write(folder.Path(writer.file), operations), "");
  return operations.Calls();
}

std::string CleanBytes(const test::ReplacingWriter& writer) {
  TempFolder folder;
  ScriptedFileOperations operations(folder.path());
  EXPECT_EQ(writer.write(folder.Path(writer.file), operations), "");
  return test::ReadWrittenBytes(folder.Path(writer.file));
}

TEST(FaultInjection, EveryFailedCallOfAReplaceIsReportedAndKeepsThePreviousFile) {
  for (const test::ReplacingWriter& writer : test::ReplacingWriters()) {
    const std::string written = CleanBytes(writer);
    bool renamed = false;
    for (const CallRecord& call : CleanCalls(writer)) {
      // A close of anything but the new file, or of the folder, changes nothing written.
      const bool mayPass = call.call == Call::kClose && call.on != CallRecord::On::kNewFile;
      for (const int error : kErrors) {
        SCOPED_TRACE(std::string(writer.name) + ": " + test::CallName(call.call) + " " +
                     std::to_string(call.index) + " fails with " + SystemReasonText(error));
        TempFolder folder;
        const std::string path = folder.Path(writer.file);
        test::WriteBytes(path, kPrevious);
        ScriptedFileOperations operations(folder.path());
        operations.FailAt(call.call, call.index, error);
        const std::string message = writer.write(path, operations);
        EXPECT_EQ(folder.Names(), std::vector<std::string>{writer.file}) << "a file is left";
        if (message.empty()) {
          EXPECT_TRUE(mayPass) << "reported as written";
          EXPECT_EQ(test::ReadWrittenBytes(path), written);
          continue;
        }
        const std::string first = test::FirstLine(message);
        EXPECT_TRUE(first == kFileWriteError || first == kFileOpenError) << message;
        EXPECT_TRUE(test::CauseLine(message).ends_with(SystemReasonText(error))) << message;
        // Only the folder's sync after the rename finds the new file in place already.
        EXPECT_EQ(test::ReadWrittenBytes(path), renamed ? written : std::string(kPrevious));
      }
      renamed = renamed || call.call == Call::kRename;
    }
  }
}

// What a recording leaves once it is finished after a failure: exactly what a sync made
// durable, with the write error and its reason.
void ExpectRecordingKeptItsDurableSamples(const test::RecordingFormat& format,
                                          const test::RecordingRun& run,
                                          const std::vector<double>& samples, int error) {
  EXPECT_FALSE(run.finished) << "the failure was not reported";
  EXPECT_FALSE(run.lockedAfterFinish) << "still locked as a recording under way";
  EXPECT_STREQ(run.error.message, kFileWriteError);
  EXPECT_EQ(run.error.systemError, error);
  const test::CrashState last = test::FinalState(run.initial, run.log);
  TempFolder scratch;
  std::set<std::string> soxRead;
  EXPECT_EQ(
      test::RecordingStateFault(format, last, samples, std::nullopt, scratch.path(), true, soxRead),
      "");
  const auto file = last.files.find(format.file);
  if (file == last.files.end()) {
    // Only a file that failed as it was made, or a waveform file that never held a durable
    // sample, is not there.
    EXPECT_TRUE(!run.opened || format.kind == SampleFileKind::kWaveform);
    EXPECT_LT(last.lastMark, 1);
    return;
  }
  EXPECT_EQ(file->second.size(), last.durableBytes.at(format.file))
      << "beyond what a sync made durable";
  if (format.kind != SampleFileKind::kCsv) {
    SampleFileReader reader;
    FileError openError;
    ASSERT_TRUE(reader.Open(scratch.Path(format.file), openError));
    const std::size_t sampleBytes = format.kind == SampleFileKind::kWav ? 4 : 8;
    EXPECT_EQ(static_cast<uint64_t>(reader.count()),
              (file->second.size() - test::HeaderBytes(format)) / sampleBytes)
        << "the header counts another number than the file holds";
  }
}

// The calls of a recording that nothing disturbs.
std::vector<CallRecord> CleanRecordingCalls(const test::RecordingFormat& format,
                                            const std::vector<double>& samples) {
  TempFolder clean;
  ScriptedFileOperations counting(clean.path());
  const test::RecordingRun run =
      test::RunRecording(format, counting, clean.path(), samples, kPieces);
  EXPECT_TRUE(run.finished);
  EXPECT_FALSE(run.lockedAfterFinish) << "still locked as a recording under way";
  return counting.Calls();
}

TEST(FaultInjection, AFailedSyncOfARecordingKeepsExactlyWhatWasDurable) {
  const std::vector<double> samples = test::TestSignal(2540);
  for (const test::RecordingFormat& format : test::RecordingFormats()) {
    for (const CallRecord& call : CleanRecordingCalls(format, samples)) {
      if (call.call != Call::kSyncData && call.call != Call::kSync) {
        continue;
      }
      for (const int error : kErrors) {
        SCOPED_TRACE(std::string(format.name) + ": " + test::CallName(call.call) + " " +
                     std::to_string(call.index) + " fails with " + SystemReasonText(error));
        TempFolder folder;
        ScriptedFileOperations operations(folder.path());
        operations.FailAt(call.call, call.index, error);
        const test::RecordingRun run =
            test::RunRecording(format, operations, folder.path(), samples, kPieces);
        // The name's check syncs the folder before anything is written: nothing to lose.
        if (run.finished && call.on == CallRecord::On::kFolder && call.index == 0) {
          continue;
        }
        ExpectRecordingKeptItsDurableSamples(format, run, samples, error);
      }
    }
  }
}

TEST(FaultInjection, AFailedOrShortWriteOfARecordingKeepsTheWholeSamplesThatReachedIt) {
  const std::vector<double> samples = test::TestSignal(2540);
  for (const test::RecordingFormat& format : test::RecordingFormats()) {
    for (const CallRecord& call : CleanRecordingCalls(format, samples)) {
      if (call.call != Call::kWriteAt) {
        continue;
      }
      const int index = call.index;
      for (const bool cutFirst : {false, true}) {
        SCOPED_TRACE(std::string(format.name) + ": pwrite " + std::to_string(index) +
                     (cutFirst ? " writes 5 bytes, the next fails" : " fails"));
        TempFolder folder;
        ScriptedFileOperations operations(folder.path());
        if (cutFirst) {
          operations.ShortAt(Call::kWriteAt, index, 5);
        }
        operations.FailAt(Call::kWriteAt, index + (cutFirst ? 1 : 0), ENOSPC);
        const test::RecordingRun run =
            test::RunRecording(format, operations, folder.path(), samples, kPieces);
        if (run.finished) {
          // A cut last write with no write after it was continued.
          EXPECT_TRUE(cutFirst);
          continue;
        }
        ExpectRecordingKeptItsDurableSamples(format, run, samples, ENOSPC);
      }
    }
  }
}

// A stop asked while an export's new file is synced before it replaces the target (Ctrl-C
// in a slow final sync): the writer fails, the target stays as it was and nothing is left.
TEST(FaultInjection, AStopDuringAnExportsFinalSyncKeepsThePreviousFile) {
  const std::vector<double> samples = test::TestSignal(2540);
  TempFolder sources;
  const std::string source = sources.Path("source.wav");
  {
    const auto writer = MakeSampleWriter(SampleFileKind::kWav, {}, {});
    ASSERT_TRUE(writer->Open(source) && writer->Append(samples.data(), samples.size()) &&
                writer->Finish());
  }
  for (const SampleFileKind kind : {SampleFileKind::kWav, SampleFileKind::kCsv,
                                    SampleFileKind::kWaveform, SampleFileKind::kSigrok}) {
    const std::string name = std::string("out.") + SampleFileKindName(kind);
    SCOPED_TRACE(name);
    TempFolder folder;
    const std::string path = folder.Path(name);
    test::WriteBytes(path, kPrevious);
    ScriptedFileOperations operations(folder.path());
    std::atomic<int32_t> stop{0};
    // The signal comes while the new file's data are synced: the commit's fsync.
    operations.Before([&](Call call) {
      if (call == Call::kSync) {
        stop.store(1);
      }
    });
    SampleFileReader input;
    FileError error;
    ASSERT_TRUE(input.Open(source, error));
    bool written = false;
    if (kind == SampleFileKind::kSigrok) {
      std::string libraryMissing;
      written = WriteSigrokSession(path, input, 50000, error, libraryMissing, SyncMode::kSynced,
                                   &stop, operations);
    } else {
      SampleFileOptions options;
      options.operations = &operations;
      options.stopRequest = &stop;
      const auto writer = MakeSampleWriter(kind, input.info(), options);
      written =
          writer->Open(path) && writer->Append(samples.data(), samples.size()) && writer->Finish();
      error = writer->error();
    }
    EXPECT_FALSE(written) << "the target was replaced after the stop";
    EXPECT_EQ(stop.load(), 1) << "no final sync";
    EXPECT_EQ(error.systemError, EINTR);
    EXPECT_EQ(test::ReadBytes(path), kPrevious);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{name});
  }
}

// Interrupted calls are made again and short writes continued: the same bytes as without.
TEST(FaultInjection, InterruptedCallsAndShortWritesChangeNoByte) {
  const std::vector<Call> interruptible = {Call::kOpen,     Call::kWrite, Call::kWriteAt,
                                           Call::kSyncData, Call::kSync,  Call::kTruncate,
                                           Call::kClose};
  for (const test::ReplacingWriter& writer : test::ReplacingWriters()) {
    SCOPED_TRACE(writer.name);
    const std::string written = CleanBytes(writer);
    TempFolder folder;
    ScriptedFileOperations storm(folder.path());
    storm.Interrupt(interruptible, 3);
    ASSERT_EQ(writer.write(folder.Path(writer.file), storm), "");
    EXPECT_EQ(test::ReadWrittenBytes(folder.Path(writer.file)), written);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{writer.file});
    const std::vector<CallRecord> calls = CleanCalls(writer);
    for (const CallRecord& call : calls) {
      if (call.call != Call::kWrite && call.call != Call::kWriteAt) {
        continue;
      }
      SCOPED_TRACE(std::string(test::CallName(call.call)) + " " + std::to_string(call.index) +
                   " writes 1 byte");
      TempFolder cut;
      ScriptedFileOperations operations(cut.path());
      operations.ShortAt(call.call, call.index, 1);
      ASSERT_EQ(writer.write(cut.Path(writer.file), operations), "");
      EXPECT_EQ(test::ReadWrittenBytes(cut.Path(writer.file)), written);
    }
  }
  const std::vector<double> samples = test::TestSignal(2540);
  for (const test::RecordingFormat& format : test::RecordingFormats()) {
    SCOPED_TRACE(format.name);
    TempFolder clean;
    ScriptedFileOperations plain(clean.path());
    ASSERT_TRUE(test::RunRecording(format, plain, clean.path(), samples, kPieces).finished);
    TempFolder folder;
    ScriptedFileOperations storm(folder.path());
    storm.Interrupt(interruptible, 3);
    ASSERT_TRUE(test::RunRecording(format, storm, folder.path(), samples, kPieces).finished);
    EXPECT_EQ(test::ReadBytes(folder.Path(format.file)), test::ReadBytes(clean.Path(format.file)));
    EXPECT_EQ(folder.Names(), std::vector<std::string>{format.file});
  }
  // Standard output sent to a file: the recording syncs it as a file of its own, at each
  // checkpoint and at the end, interrupted syncs and writes made again.
  for (const test::RecordingFormat& format : test::RecordingFormats()) {
    SCOPED_TRACE(std::string(format.name) + " through a descriptor");
    TempFolder clean;
    ScriptedFileOperations plain(clean.path());
    ASSERT_TRUE(test::RunRecording(format, plain, clean.path(), samples, kPieces, true).finished);
    const std::vector<CallRecord> calls = plain.Calls();
    const auto last = std::find_if(calls.rbegin(), calls.rend(), [](const CallRecord& made) {
      return made.call == Call::kWrite || made.call == Call::kWriteAt ||
             made.call == Call::kSyncData || made.call == Call::kSync;
    });
    EXPECT_TRUE(last != calls.rend() && last->call == Call::kSyncData)
        << "its last write is not synced";
    TempFolder folder;
    ScriptedFileOperations storm(folder.path());
    storm.Interrupt(interruptible, 3);
    ASSERT_TRUE(test::RunRecording(format, storm, folder.path(), samples, kPieces, true).finished);
    EXPECT_EQ(test::ReadBytes(folder.Path(format.file)), test::ReadBytes(clean.Path(format.file)));
  }
  // The clean-up after a write cut short and then failed (the file cut back to its whole
  // samples, synced, its header rewritten) under the same storm.
  for (const test::RecordingFormat& format : test::RecordingFormats()) {
    SCOPED_TRACE(std::string(format.name) + " after a failed write");
    std::string bytes[2];
    for (const bool interrupted : {false, true}) {
      TempFolder folder;
      ScriptedFileOperations operations(folder.path());
      operations.ShortAt(Call::kWriteAt, 3, 5);
      operations.FailAt(Call::kWriteAt, 4, ENOSPC);
      if (interrupted) {
        operations.Interrupt(interruptible, 3);
      }
      const test::RecordingRun run =
          test::RunRecording(format, operations, folder.path(), samples, kPieces);
      ASSERT_FALSE(run.finished);
      EXPECT_EQ(run.error.systemError, ENOSPC);
      EXPECT_GT(operations.Count(Call::kTruncate), 0);
      bytes[interrupted] = test::ReadBytes(folder.Path(format.file));
    }
    EXPECT_GT(bytes[0].size(), test::HeaderBytes(format));
    EXPECT_EQ(bytes[1], bytes[0]);
  }
}

}  // namespace
}  // namespace ktv
