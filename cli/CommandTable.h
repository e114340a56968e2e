#pragma once

#include <span>
#include <string>
#include <vector>

#include "cli/Commands.h"

namespace ktv {

inline constexpr const char* kVersionText = "ktv58 2.0";

struct CommandEntry {
  const char* name;
  const char* arguments;  // as shown after the name in the usage line
  const char* summary;
  int (*run)(const std::vector<std::string>& args, CliIo& io);
};

std::span<const CommandEntry> CommandTable();
const CommandEntry* FindCommand(const std::string& name);

// "usage: ktv58 <name> <arguments>"
std::string UsageLine(const CommandEntry& command);
// Every command with its summary, and the global options.
std::string HelpText();

// Prints the usage line of `name` on err and gives the usage exit code.
int UsageError(const std::string& name, CliIo& io);
// Prints `message` as the only line on err and gives the failure exit code.
int Failure(const std::string& message, CliIo& io);

// The whole tool: the global options, then the command named by args[0].
int RunCli(const std::vector<std::string>& args, CliIo& io);

}  // namespace ktv
