#pragma once

// The built program run as a script runs it: through the shell, with its exit status and
// both streams; and its JSON read back by Python's json module (clients/json_fields.py).

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/files/ShellRun.h"
#include "tests/files/TempFolder.h"

namespace ktv::test {

// "ktv58 ARGUMENTS" in the shell: `before` goes in front of the whole line (cd, ulimit,
// env), `after` behind it (pipes, redirections of stdin). Stdout and stderr are the whole
// line's.
inline ShellRun RunKtv(const std::string& arguments, const TempFolder& folder,
                       const std::string& before = "", const std::string& after = "") {
  return RunShell("( " + before + " '" KTV58_PROGRAM "' " + arguments + " " + after + " )", folder);
}

// A folder in `folder` that an ordinary user (nobody, by setpriv) may enter and read but
// not write in: where a new file is refused for want of permission.
inline std::string LockedFolder(const TempFolder& folder, const std::string& name) {
  const std::string locked = folder.Path(name);
  std::filesystem::create_directory(locked);
  std::filesystem::permissions(
      locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                  std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
  std::filesystem::permissions(folder.Path(""), std::filesystem::perms::others_exec,
                               std::filesystem::perm_options::add);
  return locked;
}

// Shell quoting for a word.
inline std::string Quoted(const std::string& word) {
  std::string quoted = "'";
  for (const char c : word) {
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return quoted + "'";
}

// The values at `paths` of the one JSON document `json`, as json.dumps writes them back;
// fails the test if Python cannot read it as one document or a path is missing.
inline std::map<std::string, std::string> JsonFields(const std::string& json,
                                                     const std::vector<std::string>& paths,
                                                     const TempFolder& folder) {
  const std::string input = folder.Path(".json");
  WriteBytes(input, json);
  std::string command =
      std::string(kSystemPython) + " -W error '" KTV_CLIENT_SCRIPTS "/json_fields.py'";
  for (const std::string& path : paths) {
    command += ' ';
    command += Quoted(path);
  }
  const ShellRun run = RunShell(command + " <'" + input + "'", folder);
  std::remove(input.c_str());
  EXPECT_EQ(run.code, 0) << run.err << "\nof\n" << json;
  std::map<std::string, std::string> fields;
  for (std::size_t at = 0; at < run.out.size();) {
    const std::size_t end = run.out.find('\n', at);
    const std::string line = run.out.substr(at, end - at);
    const std::size_t equals = line.find('=');
    fields[line.substr(0, equals)] = line.substr(equals + 1);
    at = end == std::string::npos ? run.out.size() : end + 1;
  }
  return fields;
}

}  // namespace ktv::test
