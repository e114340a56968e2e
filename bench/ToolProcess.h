/*
 * Starts the tool as a child process, waits for it to end and turns the kernel's usage record into
 * CPU time and peak memory. RunToolProcess puts the path from ToolPath ahead of the caller's
 * arguments. A run that could not start comes back with the defaults of ToolRun.
 */
#pragma once

// The ktv58 program of the same build, run whole and measured from outside.

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/CpuTime.h"

namespace ktv::bench {

struct ToolRun {
  bool succeeded = false;  // started and exited 0
  double wallSeconds = 0.0;
  double cpuSeconds = 0.0;
  double peakRssMiB = 0.0;
};

// bin/ktv58 beside this program's bench/ folder.
inline std::string ToolPath() {
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  // The bare fallback name has no slash, so posix_spawnp searches PATH for it.
  return error ? std::string("ktv58") : (self.parent_path().parent_path() / "bin/ktv58").string();
}

inline ToolRun RunToolProcess(std::vector<std::string> args) {
  args.insert(args.begin(), ToolPath());
  // Points into the strings of args, which must stay unchanged until the spawn.
  std::vector<char*> argv;
  for (std::string& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  ToolRun run;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    return run;
  }
  int status = 0;
  rusage usage{};
  // Gives the usage of this child alone, not a sum over earlier runs.
  wait4(pid, &status, 0, &usage);
  run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.cpuSeconds = CpuSeconds(usage);
  // Linux counts ru_maxrss in KiB: 2048 becomes 2.0.
  run.peakRssMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  run.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

}  // namespace ktv::bench
