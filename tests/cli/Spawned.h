#pragma once

// The built program as a process of its own, for tests that signal it: started, watched
// until something holds (never for a fixed time), and waited for.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace ktv::test {

// Starts the program, its stderr into errPath if given, its stdout to outFd and its stdin
// from inFd if given. The
// stop signals and SIGPIPE reach it with their default handling, whatever the test runner
// ignores (a background job of a script ignores SIGINT, and the program keeps a signal
// ignored at its start), except those in `keepIgnored` that this process ignores now.
inline pid_t Spawn(std::vector<std::string> args, const std::string& errPath = "",
                   const std::vector<int>& keepIgnored = {}, int outFd = -1, int inFd = -1) {
  args.insert(args.begin(), KTV58_PROGRAM);
  std::vector<char*> argv;
  for (std::string& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!errPath.empty()) {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  if (outFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
  }
  if (inFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, inFd, STDIN_FILENO);
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    if (std::find(keepIgnored.begin(), keepIgnored.end(), signal) == keepIgnored.end()) {
      sigaddset(&defaults, signal);
    }
  }
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, KTV58_PROGRAM, &actions, &attributes, argv.data(), environ), 0);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The exit status, or minus the signal that ended it.
inline int WaitExit(pid_t pid) {
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// Waits, however long a loaded machine takes, until the condition holds; false if the
// program ended first or a generous deadline passed.
template <typename Condition>
bool AwaitWhileRunning(pid_t pid, Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!condition()) {
    // Looks without reaping, so WaitExit still gets the status.
    siginfo_t ended = {};
    if (waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 ||
        ended.si_pid != 0 || std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Waits, however long a loaded machine takes, until the program ends; one still running at
// a generous deadline is killed (SIGKILL). Gives whether it ended by itself.
inline bool AwaitEnd(pid_t pid) {
  AwaitWhileRunning(pid, [] { return false; });
  siginfo_t ended = {};
  const bool done =
      waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
      ended.si_pid != 0;
  if (!done) {
    kill(pid, SIGKILL);
  }
  return done;
}

// Whether the program's main thread waits in the system call numbered `call` (SYS_read,
// SYS_write), as /proc shows it.
inline bool WaitsIn(pid_t pid, long call) {
  std::ifstream syscall("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  return static_cast<bool>(syscall >> number) && number == call;
}

// Whether the program holds a new file in `folder` open: one with no name yet (O_TMPFILE) or
// a hidden one beside its target.
inline bool WritesNewFileIn(pid_t pid, const std::string& folder) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
    const std::string file = std::filesystem::read_symlink(entry.path(), error).string();
    if (file.starts_with(folder + "/#") || file.starts_with(folder + "/.ktv58-")) {
      return true;
    }
  }
  return false;
}

// Whether the program has a handler for the signal (the SigCgt mask of /proc).
inline bool Catches(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("SigCgt:")) {
      return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1) & 1) != 0;
    }
  }
  return false;
}

}  // namespace ktv::test
