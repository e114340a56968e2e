#include "cli/CommandTable.h"
#include "cli/OptionParser.h"
#include "files/CsvFile.h"
#include "files/WaveformFile.h"

namespace ktv {

int CmdExport(const std::vector<std::string>& args, CliIo& io) {
  ParsedArgs parsed;
  std::string error;
  const OptionSyntax syntax{{"-o", "--output"}, {}};
  if (!ParseArgs(args, syntax, parsed, error) || parsed.positional.size() != 1 ||
      parsed.values.size() != 1 || parsed.values.begin()->second.empty()) {
    return UsageError("export", io);
  }
  const std::string& output = parsed.values.begin()->second;
  WaveformHeader header;
  SampleStore store;
  std::string message;
  if (!ReadWaveformFile(parsed.positional[0], header, store, message)) {
    return Failure(message, io);
  }
  CsvProgress silent;
  const auto count = static_cast<uint32_t>(header.sampleCount);
  bool written = false;
  if (output == "-") {
    io.out.flush();
    written = WriteCsvToFd(io.outFd, store.data(), count, silent, message);
  } else {
    written = WriteCsvFile(output, store.data(), count, silent, message);
  }
  return written ? kExitSuccess : Failure(message, io);
}

}  // namespace ktv
