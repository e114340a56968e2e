#pragma once

#include <span>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/ToolFailure.h"

namespace ktv {

inline constexpr const char* kVersionText = "ktv58 2.0";

struct CommandEntry {
  const char* name;
  const char* arguments;  // as shown after the name in the usage line
  const char* summary;
  int (*run)(const std::vector<std::string>& args, CliIo& io);
  bool json;  // takes --json
};

std::span<const CommandEntry> CommandTable();
const CommandEntry* FindCommand(const std::string& name);

// "usage: ktv58 <name> <arguments>"
std::string UsageLine(const CommandEntry& command);
// Every command with its summary, the global options and the exit statuses.
std::string HelpText();
// `ktv58 <name> --help`: the usage line, then every option with every value it takes and
// examples, and the exit statuses (CommandHelp.cpp).
std::string CommandHelp(const CommandEntry& command);
// The exit statuses, as every help text ends.
std::string ExitStatusHelp();

// Prints the usage line of `name` on err and gives the usage exit code.
int UsageError(const std::string& name, CliIo& io);
// "ktv58 <name>: <reason>", then the usage line; with json one object.
int UsageError(const std::string& name, const std::string& reason, CliIo& io);

// The whole tool: the global options, then the command named by args[0].
int RunCli(const std::vector<std::string>& args, CliIo& io);

}  // namespace ktv
