/*
 * Turns an ordered list of sample ranges into few source reads and hands the ranges' samples to a
 * callback in the same order. A source held in memory is served in place. Otherwise
 * ReadWantedRanges gathers ranges into a batch of calls, ReadBatch fills one buffer with them,
 * alone or through ShareOut and the workers, and the callbacks then run from that buffer before
 * the next batch overwrites it.
 */
#include "view/RangeReads.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace ktv {
namespace {

struct Call {
  uint64_t first = 0;
  uint64_t end = 0;
  uint64_t at = 0;  // where its samples go in the buffer
};

bool ReadCalls(const SampleSource& source, const Call* calls, std::size_t n, double* buffer,
               FileError& error) {
  for (std::size_t c = 0; c < n; ++c) {
    if (!source.Read(static_cast<int64_t>(calls[c].first),
                     static_cast<std::size_t>(calls[c].end - calls[c].first), buffer + calls[c].at,
                     error)) {
      return false;
    }
  }
  return true;
}

// The calls cut into `parts` runs of about equal cost, a call split where a run ends: pieces
// [starts[r], starts[r + 1]) are run r's.
void ShareOut(const std::vector<Call>& calls, uint64_t cost, std::size_t parts,
              std::vector<Call>& pieces, std::vector<std::size_t>& starts) {
  // Rounded up; ReadBatch keeps parts few enough that a share far exceeds one call's cost, so a
  // fresh run has room for samples.
  const uint64_t share = (cost + parts - 1) / parts;
  pieces.clear();
  starts.assign(1, 0);
  uint64_t used = 0;  // by the run being filled
  for (const Call& call : calls) {
    for (Call left = call; left.first < left.end;) {
      uint64_t take = left.end - left.first;
      const bool last = starts.size() == parts;
      if (!last && used + kCallCostSamples + take > share) {
        // What the run still has room for once the call's own cost is paid: with a share of 70000
        // and 65000 used, a call of 5000 samples gives 70000 - 65000 - 2048 = 2952 here and leaves
        // 2048 to the next run.
        take = share > used + kCallCostSamples ? share - used - kCallCostSamples : 0;
      }
      if (take > 0) {
        pieces.push_back({left.first, left.first + take, left.at});
        used += kCallCostSamples + take;
        left.first += take;
        left.at += take;
      }
      if (!last && (left.first < left.end || used >= share)) {
        starts.push_back(pieces.size());
        used = 0;
      }
    }
  }
  // Closes the last run, unless the final call ended just as a run was closed.
  if (starts.back() != pieces.size()) {
    starts.push_back(pieces.size());
  }
}

// The batch's calls read into buffer, shared out over the workers where there are enough.
bool ReadBatch(const SampleSource& source, const std::vector<Call>& calls, uint64_t samples,
               double* buffer, FileError& error, ReadWorkers* workers) {
  const uint64_t cost = samples + kCallCostSamples * calls.size();
  const uint64_t most = workers == nullptr ? 1 : 2 * (uint64_t{workers->helpers()} + 1);
  // Only the number of calls earns parts: 200 calls make 200 * 2048 / 65536 = 6, fewer than 64 at
  // most one. Without workers most is 1, so workers is not touched below.
  const auto parts =
      static_cast<std::size_t>(std::min(kCallCostSamples * calls.size() / kPartWorkSamples, most));
  if (parts <= 1) {
    return ReadCalls(source, calls.data(), calls.size(), buffer, error);
  }
  std::vector<Call> pieces;
  std::vector<std::size_t> starts;
  ShareOut(calls, cost, parts, pieces, starts);
  const std::size_t runs = starts.size() - 1;
  // Each run writes its own part of the buffer and its own error, read once all are done.
  std::vector<FileError> errors(runs);
  // Bytes rather than vector<bool>, whose neighbouring bits share a word that two threads must not
  // write at once.
  std::vector<uint8_t> failed(runs, 0);
  workers->Run(runs, [&](std::size_t r) {
    const bool read =
        ReadCalls(source, pieces.data() + starts[r], starts[r + 1] - starts[r], buffer, errors[r]);
    failed[r] = read ? 0 : 1;
  });
  for (std::size_t r = 0; r < runs; ++r) {
    if (failed[r] != 0) {
      error = errors[r];
      return false;
    }
  }
  return true;
}

}  // namespace

bool ReadWantedRanges(const SampleSource& source, const std::vector<WantedRange>& ranges,
                      const std::function<void(const WantedRange&, const double*)>& use,
                      FileError& error, ReadWorkers* workers) {
  if (const double* memory = source.InMemory(); memory != nullptr) {
    for (const WantedRange& range : ranges) {
      use(range, memory + range.first);
    }
    return true;
  }
  std::unique_ptr<double[]> buffer;
  uint64_t room = 0;
  std::vector<Call> calls;
  for (std::size_t from = 0; from < ranges.size();) {
    // The next batch: ranges while their calls fit the buffer.
    calls.clear();
    uint64_t held = 0;
    std::size_t to = from;
    for (; to < ranges.size(); ++to) {
      const WantedRange& range = ranges[to];
      // Unsigned, so it holds only for ranges in order: [600, 700) after [0, 100) leaves a gap of
      // 500, and the call grows to [0, 700), adding 600 samples.
      const bool joins = !calls.empty() && range.first - calls.back().end <= kReadGapSamples;
      const uint64_t more = joins ? range.end - calls.back().end : range.end - range.first;
      // The first range goes in whatever its length, so each batch moves on.
      if (to > from && held + more > kReadBatchSamples) {
        break;
      }
      if (joins) {
        calls.back().end = range.end;
      } else {
        calls.push_back({range.first, range.end, held});
      }
      held += more;
    }
    if (room < held) {
      buffer = std::make_unique_for_overwrite<double[]>(held);
      room = held;
    }
    if (!ReadBatch(source, calls, held, buffer.get(), error, workers)) {
      return false;
    }
    auto call = calls.begin();
    for (std::size_t r = from; r < to; ++r) {
      while (ranges[r].first >= call->end) {
        ++call;
      }
      use(ranges[r], buffer.get() + call->at + (ranges[r].first - call->first));
    }
    from = to;
  }
  return true;
}

}  // namespace ktv
