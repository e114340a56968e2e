#pragma once

// A value two threads share under one mutex. The only way to it is With, which takes the
// held lock of this very Guarded, so code that reaches for the value without the lock does
// not compile.

#include <cstdlib>
#include <mutex>
#include <utility>

namespace ktv {

template <typename T>
class Guarded {
 public:
  // Holds the mutex of one Guarded for its own scope.
  class Lock {
   public:
    explicit Lock(Guarded& guarded) : owner_(&guarded), hold_(guarded.mutex_) {}
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    friend class Guarded;
    const Guarded* owner_;
    std::lock_guard<std::mutex> hold_;
  };

  template <typename... Args>
  explicit Guarded(Args&&... args) : value_(std::forward<Args>(args)...) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  // The value, for as long as lock is held. Another Guarded's lock guards nothing here:
  // that is a fault in the caller, stopped before it races.
  T& With(const Lock& lock) {
    if (lock.owner_ != this) {
      std::abort();
    }
    return value_;
  }

 private:
  std::mutex mutex_;
  T value_;
};

}  // namespace ktv
