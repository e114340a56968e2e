// The entry of the drawing module and the usage error CmdRender gives, as the module has it:
// the program that loaded it prints the usage line with the reason.
#include "cli/CommandTable.h"
#include "cli/RenderModule.h"

namespace ktv {

int UsageError(const std::string& name, CliIo& io) {
  return UsageError(name, "", io);
}

int UsageError(const std::string&, const std::string& reason, CliIo& io) {
  io.usageReason = reason;
  return kExitUsage;
}

}  // namespace ktv

extern "C" int ktv58_render(const std::vector<std::string>& args, ktv::CliIo& io) {
  return ktv::CmdRender(args, io);
}
