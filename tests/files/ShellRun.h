#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "TempFolder.h"

namespace ktv::test {

struct ShellRun {
  int code;  // the exit status, or -1 when killed by a signal
  std::string out;
  std::string err;
};

// Runs a shell command line with its stdout and stderr in files of `folder`.
inline ShellRun RunShell(const std::string& command, const TempFolder& folder) {
  const std::string out = folder.Path(".stdout");
  const std::string err = folder.Path(".stderr");
  const int status = std::system((command + " >'" + out + "' 2>'" + err + "'").c_str());
  ShellRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadBytes(out), ReadBytes(err)};
  std::remove(out.c_str());
  std::remove(err.c_str());
  return run;
}

// The Debian Python with numpy and pandas; the first python3 on PATH may lack them.
inline constexpr const char* kSystemPython = "/usr/bin/python3";

}  // namespace ktv::test
