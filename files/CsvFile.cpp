#include "files/CsvFile.h"

#include <cerrno>

#include "files/FileMessages.h"
#include "numtext/FixedFormat.h"

namespace ktv {

namespace {

constexpr std::size_t kLineMax = kFixed5MaxLength + 2;

std::size_t AppendLine(char* out, double value) {
  const std::size_t n = AppendFixed5(out, value);
  out[n] = '\r';
  out[n + 1] = '\n';
  return n + 2;
}

// One write per full block, then each line of the partial block on its own.
template <typename Write>
bool WriteCsvLines(Write write, const double* samples, uint32_t count, CsvProgress& progress) {
  const uint32_t blocks = count / kCsvBlockSamples;
  const uint32_t rest = count % kCsvBlockSamples;
  progress.SetRange(0, static_cast<int>(rest != 0 ? blocks + 1 : blocks));
  progress.SetPosition(0);
  char buffer[kCsvBlockSamples * kLineMax];
  for (uint32_t b = 0; b < blocks; ++b) {
    const double* block = samples + static_cast<std::size_t>(b) * kCsvBlockSamples;
    std::size_t length = 0;
    for (uint32_t i = 0; i < kCsvBlockSamples; ++i) {
      length += AppendLine(buffer + length, block[i]);
    }
    if (!write(buffer, length)) {
      return false;
    }
    progress.SetPosition(static_cast<int>(b + 1));
  }
  if (rest != 0) {
    const double* tail = samples + static_cast<std::size_t>(blocks) * kCsvBlockSamples;
    for (uint32_t i = 0; i < rest; ++i) {
      if (!write(buffer, AppendLine(buffer, tail[i]))) {
        return false;
      }
    }
    progress.SetPosition(static_cast<int>(blocks + 1));
  }
  return true;
}

bool Finish(CsvProgress& progress, bool succeeded, std::string& message, const std::string& name,
            int systemError) {
  progress.Finish(succeeded);
  if (!succeeded) {
    message = FileErrorMessage(FileAccess::kWrite, name, {kFileWriteError, systemError});
  }
  return succeeded;
}

}  // namespace

bool WriteCsvFile(const std::string& path, const double* samples, uint32_t count,
                  CsvProgress& progress, std::string& message, SyncMode sync) {
  AtomicFile file;
  if (file.Open(path, sync) != AtomicFile::OpenResult::kOk) {
    message = FileErrorMessage(FileAccess::kWrite, path, {kFileOpenError, file.systemError()});
    return false;
  }
  const auto write = [&file](const char* data, std::size_t size) { return file.Write(data, size); };
  const bool written = WriteCsvLines(write, samples, count, progress) && file.Commit();
  return Finish(progress, written, message, path, file.systemError());
}

bool WriteCsvToFd(int fd, const double* samples, uint32_t count, CsvProgress& progress,
                  std::string& message) {
  int systemError = 0;
  const auto write = [fd, &systemError](const char* data, std::size_t size) {
    if (WriteAll(fd, data, size)) {
      return true;
    }
    systemError = errno;
    return false;
  };
  return Finish(progress, WriteCsvLines(write, samples, count, progress), message,
                "standard output", systemError);
}

}  // namespace ktv
