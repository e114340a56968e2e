#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace ktv::test {

// The user "nobody": root may write any file, so a refusal only shows for an ordinary user.
inline constexpr uid_t kNobody = 65534;

// Runs `work` in a child process as an ordinary user (nobody, when the tests run as root)
// and gives what it returned, or -1.
inline int RunUnprivileged(const std::function<int()>& work) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
      ::_exit(100);
    }
    ::_exit(work());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace ktv::test
