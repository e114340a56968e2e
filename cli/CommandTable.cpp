/*
 * Turns a command line into one call of a command's function, and prints the usage and general
 * help around it. One constant table drives it all: RunCli strips the global options, looks the
 * command up by name, settles whether output is JSON, answers a help request and otherwise passes
 * the remaining arguments on. The help, the usage lines and the lists of names in errors are built
 * from the same table, so a new entry shows up in them by itself. io.json is set before any usage
 * error can be reported, because UsageError reads it to choose between plain lines and one object.
 */
#include "cli/CommandTable.h"

#include <algorithm>
#include <iterator>

#include "cli/RenderModule.h"
#include "cli/ToolFailure.h"
#include "device/backends/simulated/SimulationSetup.h"

namespace ktv {

namespace {

// The order here is the order in the help and in the errors' lists. `arguments` is an empty
// string, not null, for a command without any, since Synopsis reads its first character. The last
// field says whether --json is accepted; RunCli refuses it for the others. Without
// KTV_WITH_RENDER, render is an unknown command like any other.
constexpr CommandEntry kCommands[] = {
    {"info", "[--json] FILE...", "print the settings and the summary of recordings (- : stdin)",
     CmdInfo, true},
    {"export",
     "IN -o OUT [--format F] [--time] [--header] [--line-ending crlf|lf] [--bits 16|24|32|64] "
     "[--json]",
     "convert a recording (.zdw, .wav or .sr; - : stdin) to csv, wav, sr or zdw", CmdExport, true},
    {"list", "[--json] [--simulate[=SETUP]]", "print the serial numbers of the attached KTV-58",
     CmdList, true},
    {"calibration", "[--serial N] [--json] [--simulate[=SETUP]]",
     "print the six calibration points", CmdCalibration, true},
    {"record",
     "--clock C [--count N | --duration D] [--trigger T [--threshold V]] [--trigger-timeout D] "
     "[--serial S] -o OUT [--format F] [--sync-interval D] [--time] [--header] "
     "[--line-ending crlf|lf] [--bits 16|24|32|64] [--json] [--simulate[=SETUP]]",
     "record to csv, wav (any length) or zdw (up to 1000000 samples); until Ctrl-C without "
     "--count or --duration",
     CmdRecord, true},
    {"measure", "FILE [--from T] [--to T] [--json]",
     "statistics and timing of the samples from T to T (a time as 1.5s or 250ms, or a sample "
     "position); --json: one JSON object",
     CmdMeasure, true},
    {"spectrum", "FILE [--from T] [--to T] [--window W] [--points N] -o OUT.csv|.png|.svg",
     "the magnitude spectrum in dBV rms; W: rectangular, hann, flattop (the default), "
     "blackman-harris; N: a power of two, the transform's length (65536)",
     CmdSpectrum, false},
    {"doctor", "", "check the USB set-up: libraries, udev rule, devices, a usable KTV-58",
     CmdDoctor, false},
#if KTV_WITH_RENDER
    {"render",
     "FILE -o FILE.png|.svg|.pdf [--format F] [--zoom LEVEL] [--cursor SAMPLE] [--size N] "
     "[--caption] [--json]",
     "draw the window's plot image of a recording (.zdw, .wav, .sr) of any length, as PNG or as "
     "vectors (SVG, PDF); --size N: N pixels on its longest side; --caption: a strip below "
     "naming the file, the cursor and the recording's measurements",
     RunRenderModule, true},
#endif
};

constexpr const char* kGlobalUsage =
    "usage: ktv58 [--plain-errors] [--json] <command> [arguments] | -h | --help | -V | "
    "--version";

// Takes --json out of the arguments before a "--"; true if it was there.
bool TakeJsonOption(std::vector<std::string>& args) {
  bool found = false;
  // No step in the loop header: erase already returns the element after the removed one, and a
  // further step would miss the second of two --json in a row. The "--" and what follows stay, so
  // a file named --json can still be given.
  for (auto it = args.begin(); it != args.end() && *it != "--";) {
    if (*it == "--json") {
      found = true;
      it = args.erase(it);
    } else {
      ++it;
    }
  }
  return found;
}

// "info, export, ...", as the usage errors list them.
std::string CommandNames() {
  std::string list;
  for (const CommandEntry& entry : kCommands) {
    list += list.empty() ? "" : ", ";
    list += entry.name;
  }
  return list;
}

}  // namespace

std::span<const CommandEntry> CommandTable() {
  return kCommands;
}

const CommandEntry* FindCommand(const std::string& name) {
  for (const CommandEntry& command : kCommands) {
    // `name` is a std::string, so this compares characters, case included.
    if (name == command.name) {
      return &command;
    }
  }
  return nullptr;
}

// "name" alone when the command takes no arguments, "name arguments" otherwise.
std::string Synopsis(const CommandEntry& command) {
  // Keeps the usage line of doctor, which has no arguments, from ending in a space.
  return *command.arguments == '\0' ? std::string(command.name)
                                    : std::string(command.name) + " " + command.arguments;
}

std::string UsageLine(const CommandEntry& command) {
  return "usage: ktv58 " + Synopsis(command);
}

std::string HelpText() {
  std::string text = std::string(kGlobalUsage) + "\n\ncommands:\n";
  for (const CommandEntry& command : kCommands) {
    std::string line = "  " + Synopsis(command);
    // Summaries start at column 36, or two blanks after a longer synopsis: info's line has 23
    // columns and is padded to 36, list's has 36 and becomes 38.
    line.resize(std::max<std::size_t>(line.size() + 2, 36), ' ');
    text += line + command.summary + "\n";
  }
  text +=
      "\noptions:\n"
      "  -h, --help                        show this text (after a command: every option and\n"
      "                                    value it takes, with examples)\n"
      "  -V, --version                     show the version\n"
      "  --plain-errors                    before the command: a failure's message alone, without\n"
      "                                    the line with its cause (or KTV58_PLAIN_ERRORS=1)\n"
      "  --json                            before or after a command that takes it: results as\n"
      "                                    JSON on stdout, a failure as one JSON object on "
      "stderr\n";
  text += '\n';
  text += ExitStatusHelp();
  text += '\n';
  // The --simulate text of the commands points here for SETUP.
  text += SimulationSetupHelp();
  return text;
}

int UsageError(const std::string& name, CliIo& io) {
  return UsageError(name, "", io);
}

int UsageError(const std::string& name, const std::string& reason, CliIo& io) {
  // RunCli passes an empty name when no command is known. Nothing is found then, and the global
  // usage and the bare "ktv58: " are used.
  const CommandEntry* command = FindCommand(name);
  const std::string usage = command ? UsageLine(*command) : std::string(kGlobalUsage);
  const std::string prefix = command ? "ktv58 " + name + ": " : std::string("ktv58: ");
  if (io.json) {
    // Reason and usage travel as one message, so stderr carries a single object; with no reason,
    // "usage error" stands in for it. The exit status is the one Fail returns.
    return Fail(
        {FailureClass::kUsage, (reason.empty() ? "usage error" : prefix + reason) + "\n" + usage},
        io);
  }
  if (!reason.empty()) {
    io.err << prefix << reason << "\n";
  }
  io.err << usage << "\n";
  return kExitUsage;
}

int RunCli(const std::vector<std::string>& allArgs, CliIo& io) {
  // A copy, because the global options are erased from it.
  std::vector<std::string> args = allArgs;
  bool json = false;
  // The global options, before the command, in any order.
  while (!args.empty() && (args[0] == "--plain-errors" || args[0] == "--json")) {
    (args[0] == "--json" ? json : io.plainErrors) = true;
    // Brings the next argument to the front; the loop ends at the first that is not a global
    // option. plainErrors is only ever switched on here, so a value set by the caller stays.
    args.erase(args.begin());
  }
  // A script that asked for JSON reads the usage error of a command line it got wrong too.
  io.json = json;
  if (args.empty()) {
    return UsageError("", "a command is needed; the commands: " + CommandNames(), io);
  }
  // A reference into `args`, so nothing may be erased from `args` from here on; `rest` below is a
  // copy.
  const std::string& first = args[0];
  if (first == "--help" || first == "-h") {
    io.out << HelpText();
    return kExitSuccess;
  }
  if (first == "--version" || first == "-V") {
    io.out << kVersionText << "\n";
    return kExitSuccess;
  }
  const CommandEntry* command = FindCommand(first);
  if (command == nullptr) {
    return UsageError("", "unknown command '" + first + "'; the commands: " + CommandNames(), io);
  }
  std::vector<std::string> rest(std::next(args.begin()), args.end());
  // The call stands left of || so that it runs even when --json came before the command. The other
  // way round it would be skipped and a second --json left for the command to trip over.
  json = TakeJsonOption(rest) || json;
  io.json = json;
  // Comes before the search for --help, so `doctor --json --help` is refused too, and as a JSON
  // object, since io.json is already set.
  if (json && !command->json) {
    return UsageError(command->name, std::string(command->name) + " takes no --json", io);
  }
  // Looked for before the command checks its arguments, so help is given for an incomplete command
  // line as well. After "--" a --help is an ordinary argument.
  for (const std::string& arg : rest) {
    if (arg == "--") {
      break;
    }
    if (arg == "--help" || arg == "-h") {
      io.out << CommandHelp(*command);
      return kExitSuccess;
    }
  }
  // `rest` still holds the "--", if there was one, and the command's result becomes the exit
  // status.
  return command->run(rest, io);
}

}  // namespace ktv
