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
  syncer_ = std::thread([this] { Sync(); });
  drainer_ = std::thread([this] { Drain(); });
}

RecordingWriter::~RecordingWriter() {
  // Must come before the join: unless writing fails, Run ends only when the queue reports itself
  // drained.
  queue_.Close();
  Join();
}

bool RecordingWriter::Join() {
  if (drainer_.joinable()) {
    drainer_.join();
  }
  return !failed();
}

void RecordingWriter::Sync() {
  for (;;) {
    SampleFileMark mark;
    {
      std::unique_lock<std::mutex> lock(handOver_);
      wake_.wait(lock, [this] { return pending_.has_value() || !draining_; });
      if (!pending_) {
        return;
      }
      mark = *pending_;
      pending_.reset();
    }
    if (!writer_.MakeDurable(mark)) {
      return;
    }
  }
}

void RecordingWriter::Drain() {
  const std::unique_ptr<double[]> piece(new double[kPieceSamples]);
  auto lastFlush = std::chrono::steady_clock::now();
  int64_t flushed = writer_.count();
  bool ok = true;
  while (ok) {
    const std::size_t taken = queue_.Pop(piece.get(), kPieceSamples);
    if (taken > 0) {
      ok = writer_.Append(piece.get(), taken);
    }
    const auto now = std::chrono::steady_clock::now();
    if (ok && now - lastFlush >= syncInterval_) {
      SampleFileMark mark;
      if (writer_.count() != flushed) {
        ok = writer_.Flush(mark);
        flushed = writer_.count();
        if (ok) {
          // A sync still running takes the newest mark when it is done: it covers the others.
          const std::lock_guard<std::mutex> lock(handOver_);
          pending_ = mark;
          wake_.notify_one();
        }
      }
      lastFlush = now;
    }
    ok = ok && !writer_.failed();
    if (ok && taken == 0) {
      if (queue_.Drained()) {
        break;
      }
      std::this_thread::sleep_for(kIdleSleep);
    }
  }
  {
    const std::lock_guard<std::mutex> lock(handOver_);
    draining_ = false;
    pending_.reset();
    wake_.notify_one();
  }
  syncer_.join();
  // The acquisition stops at once; the writer then keeps what it can.
  if (!ok) {
    failed_.store(true, std::memory_order_release);
  }
  // The last samples, synced before the final header; after a failure, what can be kept.
  const bool finished = writer_.Finish();
  failed_.store(!ok || !finished, std::memory_order_release);
}

}  // namespace ktv
