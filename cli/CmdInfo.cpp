#include <cstdint>

#include "cli/CommandTable.h"
#include "cli/OptionParser.h"
#include "files/SettingsText.h"
#include "files/WaveformFile.h"
#include "numtext/NumberFormat.h"
#include "view/Statistics.h"

namespace ktv {

int CmdInfo(const std::vector<std::string>& args, CliIo& io) {
  ParsedArgs parsed;
  std::string error;
  if (!ParseArgs(args, OptionSyntax{}, parsed, error) || parsed.positional.size() != 1) {
    return UsageError("info", io);
  }
  WaveformHeader header;
  SampleStore store;
  std::string message;
  if (!ReadWaveformFile(parsed.positional[0], header, store, message)) {
    return Failure(message, io);
  }
  SummaryTexts summary;
  MakeSummaryTexts(store.data(), static_cast<uint32_t>(header.sampleCount), summary);
  const std::string totalTime =
      FormatTotalTime(header.clockDivider, static_cast<uint32_t>(header.sampleCount));
  io.out << "clock_divider: " << FormatInt(header.clockDivider) << "\n"
         << "clock: " << ClockText(header.clockDivider) << "\n"
         << "sample_count: " << FormatInt(header.sampleCount) << "\n"
         << "trigger_mode: " << FormatInt(header.triggerMode) << "\n"
         << "trigger: " << TriggerText(header.triggerMode) << "\n"
         << "threshold: " << FormatFixed(header.triggerThreshold, 5) << "\n"
         << "total_time: " << (totalTime.empty() ? "-" : totalTime) << "\n"
         << "dc_average: " << summary.dcAverage << "\n"
         << "ac_rms: " << summary.acRms << "\n"
         << "maximum: " << summary.maximum << "\n"
         << "minimum: " << summary.minimum << "\n"
         << "peak_to_peak: " << summary.peakToPeak << "\n";
  return kExitSuccess;
}

}  // namespace ktv
