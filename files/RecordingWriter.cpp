#include "files/RecordingWriter.h"

#include <memory>

namespace ktv {

namespace {

// A piece of 64 Ki samples (512 KiB) per pass; at 50 kHz a pass in 10 ms finds about 500.
constexpr std::size_t kPieceSamples = std::size_t{1} << 16;
constexpr auto kIdleSleep = std::chrono::milliseconds(10);

}  // namespace

RecordingWriter::RecordingWriter(SampleWriter& writer, SampleQueue& queue,
                                 std::chrono::nanoseconds syncInterval)
    : writer_(writer), queue_(queue), syncInterval_(syncInterval) {
  thread_ = std::thread([this] { Run(); });
}

RecordingWriter::~RecordingWriter() {
  queue_.Close();
  Join();
}

bool RecordingWriter::Join() {
  if (thread_.joinable()) {
    thread_.join();
  }
  return !failed();
}

void RecordingWriter::Run() {
  const std::unique_ptr<double[]> piece(new double[kPieceSamples]);
  auto lastSync = std::chrono::steady_clock::now();
  int64_t synced = writer_.count();
  bool ok = true;
  while (ok) {
    const std::size_t taken = queue_.Pop(piece.get(), kPieceSamples);
    if (taken > 0) {
      ok = writer_.Append(piece.get(), taken);
    }
    const auto now = std::chrono::steady_clock::now();
    if (ok && now - lastSync >= syncInterval_) {
      if (writer_.count() != synced) {
        ok = writer_.Checkpoint();
        synced = writer_.count();
      }
      lastSync = now;
    }
    if (ok && taken == 0) {
      if (queue_.Drained()) {
        break;
      }
      std::this_thread::sleep_for(kIdleSleep);
    }
  }
  // The acquisition stops at once; the writer then keeps what it can.
  if (!ok) {
    failed_.store(true, std::memory_order_release);
  }
  // The last samples, synced before the final header; after a failure, what can be kept.
  const bool finished = writer_.Finish();
  failed_.store(!ok || !finished, std::memory_order_release);
}

}  // namespace ktv
