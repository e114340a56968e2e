// The value behind a Guarded is reached only with that Guarded's own lock held.

#include "acquisition/Guarded.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>

namespace ktv {
namespace {

template <typename G>
concept ReachableWithoutALock = requires(G& guarded) {
  guarded.With();
};

template <typename G, typename L>
concept ReachableWith = requires(G& guarded, const L& lock) {
  guarded.With(lock);
};

// Forgetting the lock, or holding some other mutex, does not compile.
static_assert(!ReachableWithoutALock<Guarded<std::string>>);
static_assert(!ReachableWith<Guarded<std::string>, std::lock_guard<std::mutex>>);
static_assert(!ReachableWith<Guarded<std::string>, std::unique_lock<std::mutex>>);
static_assert(!ReachableWith<Guarded<std::string>, Guarded<int>::Lock>);
static_assert(ReachableWith<Guarded<std::string>, Guarded<std::string>::Lock>);
// A copy would be a second value under no lock.
static_assert(!std::is_copy_constructible_v<Guarded<std::string>>);
static_assert(!std::is_copy_assignable_v<Guarded<std::string>>);

TEST(Guarded, TheValueMadeIsTheOneReachedAndKeepsWhatIsWritten) {
  Guarded<std::string> text(3, 'x');
  {
    const Guarded<std::string>::Lock lock(text);
    EXPECT_EQ(text.With(lock), "xxx");
    text.With(lock) += "y";
  }
  const Guarded<std::string>::Lock lock(text);
  EXPECT_EQ(text.With(lock), "xxxy");
}

// Two threads adding under the lock lose no addition (ThreadSanitizer sees any race).
TEST(Guarded, WritersUnderTheLockDoNotRace) {
  Guarded<int> total(0);
  const auto add = [&total] {
    for (int i = 0; i < 10000; ++i) {
      const Guarded<int>::Lock lock(total);
      ++total.With(lock);
    }
  };
  std::thread other(add);
  add();
  other.join();
  const Guarded<int>::Lock lock(total);
  EXPECT_EQ(total.With(lock), 20000);
}

// Another Guarded of the same type holds another mutex: its lock guards nothing here.
TEST(GuardedDeathTest, AnotherGuardedsLockStopsTheProgram) {
  Guarded<int> mine(1);
  Guarded<int> theirs(2);
  const Guarded<int>::Lock theirLock(theirs);
  EXPECT_DEATH(mine.With(theirLock), "");
}

}  // namespace
}  // namespace ktv
