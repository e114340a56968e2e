#include "cli/CommandTable.h"

#include <algorithm>
#include <iterator>

#include "cli/RenderModule.h"
#include "device/backends/simulated/SimulationSetup.h"

namespace ktv {

namespace {

constexpr CommandEntry kCommands[] = {
    {"info", "FILE.zdw|FILE.wav", "print the settings and the summary of a recording", CmdInfo},
    {"export",
     "FILE.zdw|FILE.wav -o FILE.csv|FILE.wav|FILE.sr|FILE.zdw|- [--time] [--header] "
     "[--bits 32|64]",
     "convert a recording, by the output's extension (- : CSV to stdout)", CmdExport},
    {"list", "[--simulate[=SETUP]]", "print the serial numbers of the attached KTV-58", CmdList},
    {"calibration", "[--serial N] [--simulate[=SETUP]]", "print the six calibration points",
     CmdCalibration},
    {"record",
     "--clock C [--count N | --duration D] [--trigger T --threshold V] [--serial S] -o FILE "
     "[--sync-interval S] [--time] [--header] [--bits 32|64] [--simulate[=SETUP]]",
     "record to .zdw (up to 1000000 samples), .wav or .csv (any length; until Ctrl-C without "
     "--count or --duration)",
     CmdRecord},
    {"measure", "FILE [--from T] [--to T] [--json]",
     "statistics and timing of the samples from T to T (a time as 1.5s or 250ms, or a sample "
     "position); --json: one JSON object",
     CmdMeasure},
    {"spectrum", "FILE [--from T] [--to T] [--window W] [--points N] -o OUT.csv",
     "the magnitude spectrum in dBV rms; W: rectangular, hann, flattop (the default), "
     "blackman-harris; N: a power of two, the transform's length (65536)",
     CmdSpectrum},
    {"doctor", "", "check the USB set-up: libraries, udev rule, devices, a usable KTV-58",
     CmdDoctor},
#if KTV_WITH_RENDER
    {"render", "FILE.zdw -o FILE.png [--zoom LEVEL] [--cursor SAMPLE] [--size N]",
     "draw the window's plot image of a waveform file; --size N: N pixels on its longest side",
     RunRenderModule},
#endif
};

constexpr const char* kGlobalUsage =
    "usage: ktv58 [--plain-errors] <command> [arguments] | --help | --version";

}  // namespace

std::span<const CommandEntry> CommandTable() {
  return kCommands;
}

const CommandEntry* FindCommand(const std::string& name) {
  for (const CommandEntry& command : kCommands) {
    if (name == command.name) {
      return &command;
    }
  }
  return nullptr;
}

// "name" alone when the command takes no arguments, "name arguments" otherwise.
std::string Synopsis(const CommandEntry& command) {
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
    line.resize(std::max<std::size_t>(line.size() + 2, 36), ' ');
    text += line + command.summary + "\n";
  }
  text +=
      "\noptions:\n"
      "  --help                            show this text (after a command: its usage)\n"
      "  --version                         show the version\n"
      "  --plain-errors                    before the command: a failure's message alone, without\n"
      "                                    the line with its cause (or KTV58_PLAIN_ERRORS=1)\n";
  text += "\n";
  text += SimulationSetupHelp();
  return text;
}

int UsageError(const std::string& name, CliIo& io) {
  const CommandEntry* command = FindCommand(name);
  io.err << (command ? UsageLine(*command) : std::string(kGlobalUsage)) << "\n";
  return kExitUsage;
}

int Failure(const std::string& message, CliIo& io) {
  io.err << PrintedFailure(message, io) << "\n";
  return kExitFailure;
}

int RunCli(const std::vector<std::string>& allArgs, CliIo& io) {
  std::vector<std::string> args = allArgs;
  if (!args.empty() && args[0] == "--plain-errors") {
    io.plainErrors = true;
    args.erase(args.begin());
  }
  if (args.empty()) {
    return UsageError("", io);
  }
  const std::string& first = args[0];
  if (first == "--help" || first == "-h") {
    io.out << HelpText();
    return kExitSuccess;
  }
  if (first == "--version") {
    io.out << kVersionText << "\n";
    return kExitSuccess;
  }
  const CommandEntry* command = FindCommand(first);
  if (command == nullptr) {
    io.err << "ktv58: unknown command '" << first << "'\n";
    return UsageError("", io);
  }
  const std::vector<std::string> rest(std::next(args.begin()), args.end());
  for (const std::string& arg : rest) {
    if (arg == "--help" || arg == "-h") {
      io.out << UsageLine(*command) << "\n";
      return kExitSuccess;
    }
  }
  return command->run(rest, io);
}

}  // namespace ktv
