#include <cstdint>
#include <memory>

#include "cli/CommandTable.h"
#include "cli/OptionParser.h"
#include "files/Recording.h"
#include "files/SampleFileReader.h"
#include "files/SettingsText.h"
#include "numtext/NumberFormat.h"
#include "view/RunningStatistics.h"

namespace ktv {

int CmdInfo(const std::vector<std::string>& args, CliIo& io) {
  ParsedArgs parsed;
  std::string error;
  if (!ParseArgs(args, OptionSyntax{}, parsed, error) || parsed.positional.size() != 1) {
    return UsageError("info", io);
  }
  SampleFileReader reader;
  FileError failure;
  const std::string& path = parsed.positional[0];
  if (!reader.Open(path, failure)) {
    return Failure(FileErrorMessage(FileAccess::kRead, path, failure), io);
  }
  if (!reader.note().empty()) {
    io.err << "ktv58 info: " << path << ": " << reader.note() << "\n";
  }
  // One pass: a file that fits the window's store (every *.zdw file) is one piece, summed
  // as the window sums it, mapped where it can be; a longer one goes in pieces of that size.
  RunningStatistics statistics;
  std::size_t mapped = 0;
  if (const double* samples = reader.count() <= kMaxSamples ? reader.MapRest(mapped) : nullptr) {
    statistics.Add(samples, static_cast<uint32_t>(mapped));
  } else {
    const std::unique_ptr<double[]> piece(new double[kMaxSamples]);
    for (std::size_t got = 0;; statistics.Add(piece.get(), static_cast<uint32_t>(got))) {
      if (!reader.Read(piece.get(), kMaxSamples, got, failure)) {
        return Failure(FileErrorMessage(FileAccess::kRead, path, failure), io);
      }
      if (got == 0) {
        break;
      }
    }
  }
  SummaryTexts summary{"-", "-", "-", "-", "-"};
  statistics.Texts(summary);
  const RecordingInfo& info = reader.info();
  const std::string totalTime =
      FormatLongTotalTime(info.clockDivider, static_cast<uint64_t>(reader.count()));
  io.out << "clock_divider: " << FormatInt(info.clockDivider) << "\n"
         << "clock: " << ClockText(info.clockDivider) << "\n"
         << "sample_count: " << FormatInt(reader.count()) << "\n"
         << "trigger_mode: " << FormatInt(info.triggerMode) << "\n"
         << "trigger: " << TriggerText(info.triggerMode) << "\n"
         << "threshold: " << FormatFixed(info.triggerThreshold, 5) << "\n"
         << "total_time: " << (totalTime.empty() ? "-" : totalTime) << "\n"
         << "dc_average: " << summary.dcAverage << "\n"
         << "ac_rms: " << summary.acRms << "\n"
         << "maximum: " << summary.maximum << "\n"
         << "minimum: " << summary.minimum << "\n"
         << "peak_to_peak: " << summary.peakToPeak << "\n";
  return kExitSuccess;
}

}  // namespace ktv
