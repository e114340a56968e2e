#include "view/RangeReads.h"

#include <algorithm>
#include <memory>

namespace ktv {
namespace {

struct Call {
  uint64_t first = 0;
  uint64_t end = 0;
  uint64_t at = 0;  // where its samples go in the buffer
};

}  // namespace

bool ReadWantedRanges(const SampleSource& source, const std::vector<WantedRange>& ranges,
                      const std::function<void(const WantedRange&, const double*)>& use,
                      FileError& error) {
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
      const bool joins = !calls.empty() && range.first - calls.back().end <= kReadGapSamples;
      const uint64_t more = joins ? range.end - calls.back().end : range.end - range.first;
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
    for (const Call& call : calls) {
      if (!source.Read(static_cast<int64_t>(call.first),
                       static_cast<std::size_t>(call.end - call.first), buffer.get() + call.at,
                       error)) {
        return false;
      }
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
