/*
 * Turns a failure into an exit status and its report on stderr, as plain text or as one JSON
 * object. Warnings share the CliIo: in JSON mode Warn only stores them and Fail writes them into
 * its object, so a warning must be given before Fail to appear there.
 */
#include "cli/ToolFailure.h"

#include "cli/JsonWriter.h"

namespace ktv {

const char* FailureClassName(FailureClass kind) {
  switch (kind) {
    case FailureClass::kNotFound:
      return "not_found";
    case FailureClass::kNotOpenable:
      return "not_openable";
    case FailureClass::kLinkLost:
      return "link_lost";
    case FailureClass::kWriteError:
      return "write_error";
    case FailureClass::kBadFile:
      return "bad_file";
    case FailureClass::kTriggerTimeout:
      return "trigger_timeout";
    case FailureClass::kUsage:
      return "usage";
  }
  // Reached only by a value outside the enumerators; the switch has no default, so compilers can
  // warn about an unhandled new class.
  return "bad_file";
}

int Fail(const ToolFailure& failure, CliIo& io) {
  const int status = failure.kind == FailureClass::kUsage ? kExitUsage : kExitFailure;
  if (!io.json) {
    io.err << PrintedFailure(failure.message, io) << "\n";
    return status;
  }
  // "cannot open\nno such file" splits into message "cannot open" and cause "no such file".
  // Without a line break, substr to npos keeps the whole message and the cause stays unset.
  const std::size_t lineBreak = failure.message.find('\n');
  std::optional<std::string> cause;
  if (lineBreak != std::string::npos) {
    cause = failure.message.substr(lineBreak + 1);
  }
  JsonObject object;
  object.Text("class", FailureClassName(failure.kind))
      .Integer("status", status)
      .Text("message", failure.message.substr(0, lineBreak))
      .Text("cause", cause)
      .Integer("samples_kept", failure.samplesKept);
  if (failure.file) {
    object.Text("file", *failure.file);
  }
  io.err << object.Value("warnings", WarningsJson(io)).str() << "\n";
  return status;
}

void Warn(const std::string& text, CliIo& io) {
  if (io.json) {
    io.warnings.push_back(text);
  } else {
    io.err << text << "\n";
  }
}

std::string WarningsJson(const CliIo& io) {
  std::vector<std::string> texts;
  for (const std::string& warning : io.warnings) {
    texts.push_back(JsonString(warning));
  }
  return JsonArray(texts);
}

}  // namespace ktv
