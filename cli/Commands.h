#pragma once

// The subcommands of the ktv58 tool. A new one is a file Cmd<Name>.cpp with its function
// and one line in the table of CommandTable.cpp.

#include <ostream>
#include <string>
#include <vector>

namespace ktv {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;  // the program's own message is the only line on err
inline constexpr int kExitUsage = 2;

struct CliIo {
  std::ostream& out;
  std::ostream& err;
  int outFd = 1;  // the descriptor behind `out`, for bulk output written past the stream
};

// Each gets the arguments after its own name.
int CmdInfo(const std::vector<std::string>& args, CliIo& io);
int CmdExport(const std::vector<std::string>& args, CliIo& io);
int CmdList(const std::vector<std::string>& args, CliIo& io);
int CmdCalibration(const std::vector<std::string>& args, CliIo& io);
int CmdRecord(const std::vector<std::string>& args, CliIo& io);
int CmdDoctor(const std::vector<std::string>& args, CliIo& io);
// In the drawing module (RenderModule.h), not in the program itself.
int CmdRender(const std::vector<std::string>& args, CliIo& io);

}  // namespace ktv
