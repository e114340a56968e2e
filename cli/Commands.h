#pragma once

// The subcommands of the ktv58 tool. A new one is a file Cmd<Name>.cpp with its function
// and one line in the table of CommandTable.cpp.

#include <ostream>
#include <string>
#include <vector>

namespace ktv {

inline constexpr int kExitSuccess = 0;
// The program's own message on err, then a line with its cause in English
// (with plainErrors the message alone).
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

struct CliIo {
  std::ostream& out;
  std::ostream& err;
  int outFd = 1;             // the descriptor behind `out`, for bulk output written past the stream
  bool plainErrors = false;  // --plain-errors or KTV58_PLAIN_ERRORS=1: messages of one line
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
