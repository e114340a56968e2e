/*
 * Refuses any argument, then runs the checks with a default setup.
 */
#include "cli/CommandTable.h"
#include "cli/Doctor.h"

namespace ktv {

int CmdDoctor(const std::vector<std::string>& args, CliIo& io) {
  if (!args.empty())
    return UsageError("doctor", io);
  return RunDoctor(DoctorSetup{}, io);
}

}  // namespace ktv
