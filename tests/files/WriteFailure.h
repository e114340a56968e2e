#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>

namespace ktv::test {

// Runs `write` in a child process whose files may not grow beyond `limitBytes`, as on a full
// disk; returns what `write` returned. The limit would also hit the test runner, hence the
// child.
inline int RunWithFileSizeLimit(rlim_t limitBytes, const std::function<int()>& write) {
  const pid_t child = ::fork();
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{limitBytes, limitBytes};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::_exit(write());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace ktv::test
