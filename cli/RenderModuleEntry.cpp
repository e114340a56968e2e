// The entry of the drawing module and the two exits CmdRender uses, as the module has them:
// the program that loaded it prints the usage line.
#include "cli/CommandTable.h"
#include "cli/RenderModule.h"

namespace ktv {

int UsageError(const std::string&, CliIo&) {
  return kExitUsage;
}

int Failure(const std::string& message, CliIo& io) {
  io.err << PrintedFailure(message, io) << "\n";
  return kExitFailure;
}

}  // namespace ktv

extern "C" int ktv58_render(const std::vector<std::string>& args, ktv::CliIo& io) {
  return ktv::CmdRender(args, io);
}
