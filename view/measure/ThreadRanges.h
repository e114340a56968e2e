#pragma once

// Work shared out over threads as consecutive ranges, each joined before the call returns,
// so the threads share nothing beyond what the ranges' owners write apart.

#include <algorithm>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace ktv {

// fn(begin, end, worker) for `threads` consecutive ranges of [0, count), worker 0 on the
// calling thread. A thread the system refuses leaves its range to the calling thread, so the
// work is done either way.
template <typename Fn>
void ForEachRange(std::size_t count, unsigned threads, Fn&& fn) {
  const std::size_t parts = std::max<std::size_t>(1, std::min<std::size_t>(threads, count));
  const std::size_t per = (count + parts - 1) / std::max<std::size_t>(parts, 1);
  std::vector<std::thread> workers;
  std::vector<unsigned> refused;
  for (unsigned t = 1; t < parts; ++t) {
    const std::size_t begin = std::min(count, t * per);
    const std::size_t end = std::min(count, begin + per);
    try {
      workers.emplace_back([&fn, begin, end, t] { fn(begin, end, t); });
    } catch (const std::system_error&) {
      refused.push_back(t);
    }
  }
  fn(0, std::min(count, per), 0u);
  for (const unsigned t : refused) {
    const std::size_t begin = std::min(count, t * per);
    fn(begin, std::min(count, begin + per), t);
  }
  for (std::thread& worker : workers) {
    worker.join();
  }
}

}  // namespace ktv
