#pragma once

// A few threads kept for the reads of a redraw. Starting a thread costs tens of microseconds,
// as much as the reads it would take over, so they are started once, on the first job that
// wants them, and wait between jobs.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ktv {

class ReadWorkers {
 public:
  // Up to `helpers` threads beside the caller; none started yet.
  explicit ReadWorkers(unsigned helpers);
  ReadWorkers(const ReadWorkers&) = delete;
  ReadWorkers& operator=(const ReadWorkers&) = delete;
  ~ReadWorkers();  // stops the threads and waits for them

  // The threads beside the caller a job can have.
  unsigned helpers() const { return helpers_; }

  // part(p) for every p in [0, parts), each once, and back when all are done. The caller
  // takes parts too, as many as the helpers leave it: all of them while another caller's job
  // holds the helpers, or where the system refuses a thread.
  void Run(std::size_t parts, const std::function<void(std::size_t)>& part);

 private:
  void Work();
  // The next part of the job in hand for the calling thread, taken under lock_; false when
  // none is left.
  bool Take(std::size_t& p);

  const unsigned helpers_;
  // Guards the job in hand: which parts are taken and done, and the stop.
  std::mutex lock_;
  std::condition_variable wake_;  // a job to help with, or the stop
  std::condition_variable done_;  // the job's last part done
  const std::function<void(std::size_t)>* job_ = nullptr;
  std::size_t parts_ = 0;
  std::size_t taken_ = 0;
  std::size_t finished_ = 0;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace ktv
