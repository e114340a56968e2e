/*
 * Runs the numbered parts of one job on kept threads and the caller together. Run publishes the
 * job under lock_ and wakes the helpers; both sides draw numbers through Take and work with the
 * lock released. Run waits until finished_ reaches parts_, since job_ only points at the caller's
 * function and the counters serve one job at a time.
 */
#include "view/ReadWorkers.h"

#include <system_error>

namespace ktv {

ReadWorkers::ReadWorkers(unsigned helpers) : helpers_(helpers) {}

ReadWorkers::~ReadWorkers() {
  {
    const std::lock_guard<std::mutex> lock(lock_);
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) {
    thread.join();
  }
}

bool ReadWorkers::Take(std::size_t& p) {
  if (job_ == nullptr || taken_ == parts_) {
    return false;
  }
  p = taken_++;
  return true;
}

void ReadWorkers::Work() {
  std::unique_lock<std::mutex> lock(lock_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || (job_ != nullptr && taken_ < parts_); });
    if (stop_) {
      return;
    }
    std::size_t p = 0;
    while (Take(p)) {
      const std::function<void(std::size_t)>& job = *job_;
      lock.unlock();
      job(p);
      lock.lock();
      // Only a helper needs to notify: if Run finishes the last part, its wait finds the count
      // complete.
      if (++finished_ == parts_) {
        done_.notify_one();
      }
    }
  }
}

void ReadWorkers::Run(std::size_t parts, const std::function<void(std::size_t)>& part) {
  bool shared = false;
  if (parts > 1 && helpers_ > 0) {
    const std::lock_guard<std::mutex> lock(lock_);
    // A job still in hand, even one whose part calls Run itself, sends this one to the plain loop
    // instead of a wait.
    if (job_ == nullptr) {
      job_ = &part;
      parts_ = parts;
      taken_ = 0;
      finished_ = 0;
      shared = true;
      while (threads_.size() < helpers_) {
        try {
          threads_.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
          break;  // the caller takes what the missing thread would have
        }
      }
    }
  }
  if (!shared) {
    for (std::size_t p = 0; p < parts; ++p) {
      part(p);
    }
    return;
  }
  wake_.notify_all();
  std::unique_lock<std::mutex> lock(lock_);
  std::size_t p = 0;
  while (Take(p)) {
    lock.unlock();
    part(p);
    lock.lock();
    ++finished_;
  }
  done_.wait(lock, [this] { return finished_ == parts_; });
  job_ = nullptr;
}

}  // namespace ktv
