#pragma once

// How the tool ends when something failed: the exit status, the message on stderr (the
// program's own text, then its cause in English; with plainErrors the text alone), or with
// --json one object on one line that names the failure's class, so a script can tell a lost
// link from a full disk without matching texts.

#include <cstdint>
#include <optional>
#include <string>

#include "cli/Commands.h"

namespace ktv {

enum class FailureClass {
  kNotFound,        // no instrument to use (none attached, none with that serial, no driver)
  kNotOpenable,     // there, but it cannot be opened (permission, another program)
  kLinkLost,        // it stopped answering: calibration, stream, unplugged
  kWriteError,      // the output could not be opened or written
  kBadFile,         // an input file that cannot be opened or read or is not ours
  kTriggerTimeout,  // --trigger-timeout passed without a trigger
  kUsage,           // the command line: exit status 2
};

// "not_found", "not_openable", "link_lost", "write_error", "bad_file", "trigger_timeout",
// "usage".
const char* FailureClassName(FailureClass kind);

struct ToolFailure {
  FailureClass kind = FailureClass::kBadFile;
  // The program's own text, then after a line break the cause in English (which may be
  // missing).
  std::string message;
  // How many samples the output kept, for a recording; none elsewhere.
  std::optional<int64_t> samplesKept{};
  // The input it concerns where a command reads several (info), named in the JSON object.
  std::optional<std::string> file{};
};

// Prints the failure as io asks and gives its exit status: 2 for a usage error, else 1.
int Fail(const ToolFailure& failure, CliIo& io);

// A warning: printed on err at once, or with json kept for the result or failure object.
void Warn(const std::string& text, CliIo& io);

// The warnings kept so far as a JSON array.
std::string WarningsJson(const CliIo& io);

}  // namespace ktv
