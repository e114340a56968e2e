#include "view/SampleIndexBuilder.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace ktv {

namespace {

// Read at a time by a thread: 512 KiB of doubles, which a core's second-level cache holds
// while the piece is summed twice (extremes, moments), and a moments block, so that pieces
// of a chunk keep the blocks whole.
constexpr uint64_t kPiece = uint64_t{1} << 16;

bool Cancelled(const IndexBuildOptions& options) {
  return options.cancel != nullptr && options.cancel->load(std::memory_order_relaxed);
}

// Samples [first, end) appended to the index in pieces, read or straight from memory.
bool AppendRange(const SampleSource& source, uint64_t first, uint64_t end, SampleIndex& index,
                 std::vector<double>& buffer, const IndexBuildOptions& options, FileError& error,
                 bool& cancelled) {
  const double* memory = source.InMemory();
  while (first < end) {
    if (Cancelled(options)) {
      cancelled = true;
      return false;
    }
    const auto n = static_cast<std::size_t>(std::min(end - first, kPiece));
    const double* samples = memory != nullptr ? memory + first : buffer.data();
    if (memory == nullptr) {
      buffer.resize(std::max<std::size_t>(buffer.size(), n));
      samples = buffer.data();
      if (!source.Read(static_cast<int64_t>(first), n, buffer.data(), error)) {
        return false;
      }
    }
    index.Append(samples, n);
    first += n;
  }
  return true;
}

// What the workers hand the joining thread. Its mutex is the build's one lock: it guards
// the chunks done and not yet joined, the first failure, and how far the join has come.
struct Hand {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::optional<SampleIndex>> chunks;  // by chunk number
  uint64_t joined = 0;                             // chunks joined so far
  bool stop = false;                               // a failure, a cancel or the end
  bool failed = false;
  FileError error;
};

}  // namespace

IndexBuildResult ExtendSampleIndex(const SampleSource& source, SampleIndex& index,
                                   const IndexBuildOptions& options, FileError& error) {
  const auto total = static_cast<uint64_t>(std::max<int64_t>(source.count(), 0));
  if (index.count() >= total) {
    return IndexBuildResult::kDone;
  }
  // A fresh build takes just the room the index needs; a followed file's grows as vectors do,
  // not by a copy of the whole at every refresh.
  if (index.count() == 0) {
    index.Reserve(total);
  }
  std::vector<double> buffer;
  bool cancelled = false;
  // Up to the next boundary a chunk may join at, on this thread.
  const uint64_t align = SampleIndex::kJoinAlignment;
  const uint64_t start = std::min(total, (index.count() + align - 1) / align * align);
  if (!AppendRange(source, index.count(), start, index, buffer, options, error, cancelled)) {
    return cancelled ? IndexBuildResult::kCancelled : IndexBuildResult::kFailed;
  }
  const uint64_t chunk = std::max(align, options.chunkSamples / align * align);
  const uint64_t chunks = (total - start + chunk - 1) / chunk;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const auto threads = static_cast<unsigned>(
      std::min<uint64_t>(chunks, options.threads != 0 ? options.threads : cores));

  Hand hand;
  hand.chunks.resize(chunks);
  std::atomic<uint64_t> next{0};
  // A worker runs at most this far ahead of the join, so the chunks waiting stay few.
  const uint64_t ahead = 2 * static_cast<uint64_t>(threads);
  const auto work = [&] {
    std::vector<double> piece;
    for (;;) {
      const uint64_t c = next.fetch_add(1);
      if (c >= chunks) {
        return;
      }
      {
        std::unique_lock<std::mutex> lock(hand.mutex);
        hand.changed.wait(lock, [&] { return hand.stop || c < hand.joined + ahead; });
        if (hand.stop) {
          return;
        }
      }
      const uint64_t first = start + c * chunk;
      const uint64_t end = std::min(total, first + chunk);
      SampleIndex part;
      part.Reserve(end - first);
      FileError failure;
      bool stopped = false;
      const bool ok = AppendRange(source, first, end, part, piece, options, failure, stopped);
      const std::lock_guard<std::mutex> lock(hand.mutex);
      if (ok) {
        hand.chunks[c] = std::move(part);
      } else {
        hand.stop = true;
        if (!stopped && !hand.failed) {
          hand.failed = true;
          hand.error = failure;
        }
      }
      hand.changed.notify_all();
    }
  };
  std::vector<std::thread> workers;
  workers.reserve(threads);
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back(work);
  }
  for (uint64_t c = 0; c < chunks; ++c) {
    SampleIndex part;
    {
      std::unique_lock<std::mutex> lock(hand.mutex);
      hand.changed.wait(lock, [&] { return hand.stop || hand.chunks[c].has_value(); });
      if (!hand.chunks[c].has_value()) {
        break;
      }
      part = std::move(*hand.chunks[c]);
      hand.chunks[c].reset();
    }
    // Chunks start on the join boundary, so the join cannot be refused.
    index.Join(part);
    {
      const std::lock_guard<std::mutex> lock(hand.mutex);
      ++hand.joined;
      hand.changed.notify_all();
    }
    if (options.progress) {
      options.progress(index.count(), total);
    }
  }
  {
    const std::lock_guard<std::mutex> lock(hand.mutex);
    hand.stop = true;
    hand.changed.notify_all();
  }
  for (std::thread& worker : workers) {
    worker.join();
  }
  if (hand.failed) {
    error = hand.error;
    return IndexBuildResult::kFailed;
  }
  if (index.count() < total) {
    return IndexBuildResult::kCancelled;
  }
  return IndexBuildResult::kDone;
}

}  // namespace ktv
