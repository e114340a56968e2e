// The hand-over between the instrument and the disk: when the writer falls further behind
// than the queue holds, the recording stops and every sample the queue took is written; a
// link or a disk that fails keeps what came before it, and the result says which it was.
#include "device/FileRecording.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "device/AcquisitionEngine.h"
#include "device/DeviceLink.h"
#include "device/backends/simulated/SimulatedDriver.h"
#include "files/WaveformFile.h"
#include "tests/device/CounterPattern.h"
#include "tests/device/ParsedSetup.h"
#include "tests/files/TempFolder.h"
#include "tests/files/WriteFailure.h"

namespace ktv {
namespace {

// Raw doubles, and a disk that hangs until released.
class StalledWriter final : public SampleWriter {
 public:
  StalledWriter() : SampleWriter(RecordingInfo{}, SampleFileOptions{}) {}
  std::atomic<bool> released{false};
  mutable std::atomic<bool> stalled{false};

 private:
  std::string Header(int64_t) const override { return {}; }
  bool HeaderHasCount() const override { return false; }
  std::size_t MaxSampleBytes() const override { return 8; }
  std::size_t FixedSampleBytes() const override { return 8; }
  std::size_t Format(const double* samples, std::size_t count, int64_t, char* out) const override {
    stalled.store(true);
    while (!released.load()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::memcpy(out, samples, count * 8);
    return count * 8;
  }
};

// A simulated instrument at pace=max, opened, for one recording.
struct OpenInstrument {
  explicit OpenInstrument(const char* setup)
      : backend(test::ParsedSetup(setup), clock), driver{backend, clock} {
    EXPECT_EQ(OpenCalibratedDevice(driver, nullptr, handle, calibration), kDeviceOk);
  }
  ~OpenInstrument() { CloseDevice(driver, handle); }
  DeviceStatus Record(FileRecording& recording, int64_t count) {
    std::atomic<int32_t> stop{0};
    return AcquireInternalClockInto(driver, handle, recording.sink(), 1, count, calibration, {},
                                    &stop);
  }

  InstantClock clock;
  SimulatedDriver backend;
  Driver driver;
  FT_HANDLE handle = nullptr;
  CalibrationBlock calibration;
};

TEST(FileRecording, AQueueOverrunStopsTheRecordingAndKeepsEveryAcceptedSample) {
  test::TempFolder folder;
  OpenInstrument instrument("counter,pace=max");
  StalledWriter writer;
  const std::string path = folder.Path("raw");
  ASSERT_TRUE(writer.Open(path));
  FileRecordingResult result;
  uint64_t handedOver = 0;
  {
    FileRecording recording(writer, std::chrono::seconds(1), false, 4096);
    const DeviceStatus status = instrument.Record(recording, INT64_MAX);
    EXPECT_EQ(status, kDeviceOk) << "ends as a stop; the result says why";
    handedOver = recording.samples();
    writer.released.store(true);
    result = recording.Finish(status);
  }
  EXPECT_EQ(result.fault, FileRecordingFault::kOverrun);
  EXPECT_TRUE(writer.stalled.load());
  // What the writer took before it hung, and all the queue held.
  EXPECT_GE(handedOver, 4096u);
  EXPECT_EQ(result.samples, static_cast<int64_t>(handedOver));
  EXPECT_EQ(FileRecordingMessage(result, "raw", 0),
            "ファイル書き込みエラーです\ncannot write 'raw': the disk fell behind the instrument "
            "by more than the queue holds");
  const std::string bytes = test::ReadBytes(path);
  ASSERT_EQ(bytes.size(), handedOver * 8);
  const test::CounterPattern pattern(1);
  for (uint64_t i = 0; i < handedOver; ++i) {
    double volts;
    std::memcpy(&volts, bytes.data() + i * 8, 8);
    ASSERT_EQ(volts, pattern.Volts(i)) << i;
  }
}

// A simulated instrument at pace=max waits for the disk instead: nothing is lost.
TEST(FileRecording, AWaitingSinkLosesNothingToASlowDisk) {
  test::TempFolder folder;
  StalledWriter writer;
  ASSERT_TRUE(writer.Open(folder.Path("raw")));
  FileRecording recording(writer, std::chrono::seconds(1), true, 64);
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    writer.released.store(true);
  });
  for (int i = 0; i < 1000; ++i) {
    ASSERT_TRUE(recording.sink().Put(i));
  }
  release.join();
  const FileRecordingResult result = recording.Finish(kDeviceOk);
  EXPECT_EQ(result.fault, FileRecordingFault::kNone);
  EXPECT_EQ(result.samples, 1000);
  EXPECT_EQ(FileRecordingMessage(result, "raw", 1000), "");
}

// The instrument's end and the disk's, each told as the tool tells it, with the file holding
// every sample that came before.
TEST(FileRecording, EachEndIsToldWithTheSamplesKept) {
  struct Case {
    const char* setup;
    int64_t count;
    FileRecordingFault fault;
    const char* message;                // before the count of samples kept
    LinkFault told = LinkFault::kNone;  // by the backend
  };
  const Case cases[] = {
      {"counter,pace=max", 5000, FileRecordingFault::kNone, ""},
      {"counter,pace=max,unplug=12000", 100000, FileRecordingFault::kLink,
       "その他のエラーが発生しました\nrecording: the instrument was unplugged; "},
      {"counter,pace=max,stall=12000", 100000, FileRecordingFault::kLink,
       "通信エラーが発生しました\nrecording: the stream stopped (no data in time, or bytes were "
       "lost); "},
      {"counter,pace=max,stall=12000", 100000, FileRecordingFault::kLink,
       "通信エラーが発生しました\nrecording: the instrument stopped answering on USB; ",
       LinkFault::kNotAnswering},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setup);
    test::TempFolder folder;
    OpenInstrument instrument(c.setup);
    const std::string path = folder.Path("r.zdw");
    const auto writer = MakeSampleWriter(SampleFileKind::kWaveform, {}, {.durable = true});
    ASSERT_TRUE(writer->Open(path));
    FileRecording recording(*writer, std::chrono::seconds(1), true);
    const FileRecordingResult result =
        recording.Finish(instrument.Record(recording, c.count), c.told);
    EXPECT_EQ(result.fault, c.fault);
    const std::string message = FileRecordingMessage(result, path, c.count);
    if (c.fault == FileRecordingFault::kNone) {
      EXPECT_EQ(result.samples, c.count);
      EXPECT_EQ(message, "");
    } else {
      EXPECT_GT(result.samples, 5000);
      EXPECT_LE(result.samples, 12000);
      EXPECT_EQ(message, c.message + std::to_string(result.samples) + " of " +
                             std::to_string(c.count) + " samples were kept");
    }
    // The file holds what the result counts, the counter's frames from the first.
    WaveformHeader header;
    SampleStore store;
    std::string readError;
    ASSERT_TRUE(ReadWaveformFile(path, header, store, readError)) << readError;
    ASSERT_EQ(header.sampleCount, result.samples);
    const test::CounterPattern pattern(1);
    for (int32_t i = 0; i < header.sampleCount; ++i) {
      ASSERT_EQ(store[static_cast<std::size_t>(i)], pattern.Volts(static_cast<uint64_t>(i))) << i;
    }
  }
}

// A disk that fills up is the write error the writer met, not the link's.
TEST(FileRecording, AFailedWriteIsTheWritersError) {
  test::TempFolder folder;
  const std::string path = folder.Path("r.csv");
  const int code = test::RunWithFileSizeLimit(4096, [&] {
    OpenInstrument instrument("counter,pace=max");
    const auto writer = MakeSampleWriter(SampleFileKind::kCsv, {}, {.durable = true});
    if (!writer->Open(path)) {
      return 10;
    }
    FileRecording recording(*writer, std::chrono::seconds(1), true);
    const FileRecordingResult result = recording.Finish(instrument.Record(recording, 100000));
    const std::string message = FileRecordingMessage(result, "r.csv", 100000);
    if (result.fault != FileRecordingFault::kWrite) {
      return 11;
    }
    if (message.rfind("ファイル書き込みエラーです\ncannot write 'r.csv': ", 0) != 0) {
      return 12;
    }
    return 0;
  });
  EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace ktv
