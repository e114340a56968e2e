// The hand-over between the instrument and the disk: when the writer falls further behind
// than the queue holds, the recording stops and every sample the queue took is written.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "cli/RecordSink.h"
#include "device/AcquisitionEngine.h"
#include "device/DeviceLink.h"
#include "device/backends/simulated/SimulatedDriver.h"
#include "tests/device/CounterPattern.h"
#include "tests/files/TempFolder.h"

namespace ktv {
namespace {

// Raw doubles, and a disk that hangs until released.
class StalledWriter final : public SampleWriter {
 public:
  StalledWriter() : SampleWriter(RecordingInfo{}, SampleFileOptions{}) {}
  // Set by the test and polled by the writer thread inside Format, hence atomic.
  std::atomic<bool> released{false};
  // Mutable because Format is const. It shows that the writer really got as far as hanging, so the
  // overrun did not come about some other way.
  mutable std::atomic<bool> stalled{false};

 private:
  std::string Header(int64_t) const override { return {}; }
  bool HeaderHasCount() const override { return false; }
  std::size_t MaxSampleBytes() const override { return 8; }
  std::size_t FixedSampleBytes() const override { return 8; }
  // Blocks in the middle of a write until released, then copies the doubles unchanged, 8 bytes
  // each, so the file can be compared with the samples bit for bit.
  std::size_t Format(const double* samples, std::size_t count, int64_t, char* out) const override {
    stalled.store(true);
    while (!released.load()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::memcpy(out, samples, count * 8);
    return count * 8;
  }
};

TEST(RecordPipeline, AQueueOverrunStopsTheRecordingAndKeepsEveryAcceptedSample) {
  test::TempFolder folder;
  SimulationSetup setup;
  std::string error;
  // The counter signal gives each sample a value known from its index, which lets the end of the
  // test find a lost or misplaced one.
  ASSERT_TRUE(ParseSimulationSetup("counter,pace=max", setup, error));
  InstantClock clock;
  SimulatedDriver backend(setup, clock);
  const Driver driver{backend, clock};
  FT_HANDLE handle = nullptr;
  CalibrationBlock calibration;
  ASSERT_EQ(OpenCalibratedDevice(driver, nullptr, handle, calibration), kDeviceOk);

  StalledWriter writer;
  const std::string path = folder.Path("raw");
  ASSERT_TRUE(writer.Open(path));
  SampleQueue queue(4096);
  std::atomic<int32_t> stop{0};
  DeviceStatus status = kDeviceOk;
  bool overrun = false;
  {
    RecordingWriter thread(writer, queue, std::chrono::seconds(1));
    QueueSink sink(queue, thread, false);
    // The count is INT64_MAX and nobody sets stop, so the run depends on the sink refusing a
    // sample to come to an end.
    status = AcquireInternalClockInto(driver, handle, sink, 1, INT64_MAX, calibration, {}, &stop);
    overrun = sink.overrun();
    // Released before Join: the writer thread sits in Format until then and could not empty the
    // queue.
    writer.released.store(true);
    queue.Close();
    EXPECT_TRUE(thread.Join());
  }
  CloseDevice(driver, handle);
  EXPECT_EQ(status, kDeviceOk) << "ends as a stop; the tool reports the write error";
  EXPECT_TRUE(overrun);
  EXPECT_TRUE(writer.stalled.load());
  // What the writer took before it hung, and all the queue held.
  EXPECT_GE(queue.pushed(), queue.capacity());
  // Three counts must agree: what the queue accepted, what the writer counted and, below, the file
  // size at 8 bytes a sample.
  EXPECT_EQ(writer.count(), static_cast<int64_t>(queue.pushed()));
  const std::string bytes = test::ReadBytes(path);
  ASSERT_EQ(bytes.size(), queue.pushed() * 8);
  const test::CounterPattern pattern(1);
  // Compared by position, so a sample dropped or written twice would show at the first index after
  // it.
  for (uint64_t i = 0; i < queue.pushed(); ++i) {
    double volts;
    std::memcpy(&volts, bytes.data() + i * 8, 8);
    ASSERT_EQ(volts, pattern.Volts(i)) << i;
  }
}

// A simulated instrument at pace=max waits for the disk instead: nothing is lost.
TEST(RecordPipeline, AWaitingSinkLosesNothingToASlowDisk) {
  test::TempFolder folder;
  StalledWriter writer;
  ASSERT_TRUE(writer.Open(folder.Path("raw")));
  // Far fewer places than the 1000 samples put below, so with the disk held for 50 ms the sink has
  // to wait for room.
  SampleQueue queue(64);
  {
    RecordingWriter thread(writer, queue, std::chrono::seconds(1));
    QueueSink sink(queue, thread, true);
    // Released from a second thread, because this one is the thread that waits in Put.
    std::thread release([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      writer.released.store(true);
    });
    for (int i = 0; i < 1000; ++i) {
      ASSERT_TRUE(sink.Put(i));
    }
    release.join();
    EXPECT_FALSE(sink.overrun());
    // Closed after the last Put and before Join, so the writer can finish what is queued and end.
    queue.Close();
    EXPECT_TRUE(thread.Join());
  }
  EXPECT_EQ(writer.count(), 1000);
}

}  // namespace
}  // namespace ktv
