#include "files/CsvFile.h"

#include "files/FileMessages.h"

namespace ktv {

bool WriteCsvFile(const std::string& path, const double* samples, uint32_t count,
                  CsvProgress& progress, std::string& message, SyncMode sync,
                  FileOperations& operations) {
  AtomicFile file(operations);
  if (file.Open(path, sync) != AtomicFile::OpenResult::kOk) {
    message = FileErrorMessage(FileAccess::kWrite, path, {kFileOpenError, file.systemError()});
    return false;
  }
  const auto write = [&file](const char* data, std::size_t size) { return file.Write(data, size); };
  const bool written = WriteCsvLines(write, samples, count, progress) && file.Commit();
  progress.Finish(written);
  if (!written) {
    message = FileErrorMessage(FileAccess::kWrite, path, {kFileWriteError, file.systemError()});
  }
  return written;
}

}  // namespace ktv
