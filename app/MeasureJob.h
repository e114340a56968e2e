#pragma once

// One measurement at a time on a thread of its own (a spectrum or the timing of a long
// selection would hold the window up), its result handed to the UI thread. A new one,
// Cancel() or the destructor stops the one before and waits for it, so what it reads must
// outlive only the next of those calls.

#include <QObject>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

namespace ktv {

class MeasureJob final : public QObject {
 public:
  explicit MeasureJob(QObject* parent = nullptr) : QObject(parent) {}
  ~MeasureJob() override { Cancel(); }
  MeasureJob(const MeasureJob&) = delete;
  MeasureJob& operator=(const MeasureJob&) = delete;

  // work(cancel) on the job's thread; done(result) on the UI thread, for the latest job only
  // and never for one cancelled.
  template <typename Result>
  void Start(std::function<Result(const std::atomic<bool>& cancel)> work,
             std::function<void(Result)> done) {
    Cancel();
    cancel_ = false;
    const uint64_t generation = ++generation_;
    running_ = true;
    worker_ = std::thread([this, work = std::move(work), done = std::move(done), generation] {
      auto result = std::make_shared<Result>(work(cancel_));
      // Posted, not waited for: the UI thread may be joining this one.
      QMetaObject::invokeMethod(
          this,
          [this, result, done, generation] {
            if (generation == generation_ && !cancel_) {
              running_ = false;
              done(std::move(*result));
            }
          },
          Qt::QueuedConnection);
    });
  }

  // Stops the job and waits for its thread; its result never comes.
  void Cancel() {
    cancel_ = true;
    if (worker_.joinable()) {
      worker_.join();
    }
    running_ = false;
  }

  // A job started whose result has not come yet.
  bool running() const { return running_; }

 private:
  // Set by the UI thread, read by the job's: the only thing they share while it runs.
  std::atomic<bool> cancel_{false};
  uint64_t generation_ = 0;  // the UI thread's alone
  bool running_ = false;
  std::thread worker_;
};

}  // namespace ktv
