#pragma once

// The subcommands of the ktv58 tool. A new one is a file Cmd<Name>.cpp with its function
// and one line in the table of CommandTable.cpp.

#include <ostream>
#include <string>
#include <vector>

namespace ktv {

// Done as asked; an open-ended recording stopped by a signal is done as asked too.
inline constexpr int kExitSuccess = 0;
// The program's own message on err, then a line with its cause in English
// (with plainErrors the message alone; with json one object).
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
// A recording stopped by a signal before its count or duration was reached: 128 + the
// signal's number (130 SIGINT, 143 SIGTERM, 129 SIGHUP), as a shell reports a command the
// signal ended, so a script stops; the file is finished all the same.
inline int ExitStatusOfSignal(int signal) {
  return 128 + signal;
}

struct CliIo {
  std::ostream& out;
  std::ostream& err;
  int outFd = 1;             // the descriptor behind `out`, for bulk output written past the stream
  bool plainErrors = false;  // --plain-errors or KTV58_PLAIN_ERRORS=1: messages of one line
  // --json: results as JSON on out; err holds nothing but a failure's one object, and the
  // warnings go into that object or the result.
  bool json = false;
  std::vector<std::string> warnings{};
  // What a usage error said, where the one who prints the usage line is not the one who
  // found it (the drawing module).
  std::string usageReason{};
  int inFd = 0;  // the descriptor a "-" input is read from
};

// A failure's message as the tool prints it: every line, or with plainErrors
// the first alone (the program's own text, without the cause).
inline std::string PrintedFailure(const std::string& message, const CliIo& io) {
  return io.plainErrors ? message.substr(0, message.find('\n')) : message;
}

// Each gets the arguments after its own name.
int CmdInfo(const std::vector<std::string>& args, CliIo& io);
int CmdExport(const std::vector<std::string>& args, CliIo& io);
int CmdList(const std::vector<std::string>& args, CliIo& io);
int CmdCalibration(const std::vector<std::string>& args, CliIo& io);
int CmdRecord(const std::vector<std::string>& args, CliIo& io);
int CmdDoctor(const std::vector<std::string>& args, CliIo& io);
int CmdMeasure(const std::vector<std::string>& args, CliIo& io);
int CmdSpectrum(const std::vector<std::string>& args, CliIo& io);
// In the drawing module (RenderModule.h), not in the program itself.
int CmdRender(const std::vector<std::string>& args, CliIo& io);

}  // namespace ktv
