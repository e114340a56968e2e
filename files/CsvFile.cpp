/*
 * Exports samples as CSV text through an AtomicFile, either from one array or piece by piece from
 * a SampleSource. WriteCsvLines makes the text and hands it to the file's Write; Commit runs only
 * after every line was accepted, so a failure before it leaves the old target in place. When the
 * file cannot be opened, progress is never called; otherwise Finish comes once, after Commit or
 * the failure.
 */
#include "files/CsvFile.h"

#include <algorithm>
#include <vector>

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
  // If a line fails, Commit is skipped and the destructor of `file` removes the new file.
  const bool written = WriteCsvLines(write, samples, count, progress) && file.Commit();
  progress.Finish(written);
  if (!written) {
    message = FileErrorMessage(FileAccess::kWrite, path, {kFileWriteError, file.systemError()});
  }
  return written;
}

bool WriteCsvFile(const std::string& path, const SampleSource& source, uint64_t count,
                  const std::string& sourcePath, CsvProgress& progress, std::string& message,
                  SyncMode sync, FileOperations& operations) {
  // Whole blocks, so that the text is the one the samples give in one piece.
  constexpr uint32_t kPiece = kCsvBlockSamples * 4096;
  AtomicFile file(operations);
  if (file.Open(path, sync) != AtomicFile::OpenResult::kOk) {
    message = FileErrorMessage(FileAccess::kWrite, path, {kFileOpenError, file.systemError()});
    return false;
  }
  const auto write = [&file](const char* data, std::size_t size) { return file.Write(data, size); };
  // Rounded up so that a partial block counts: 130 samples give 193 / 64 = 3 blocks.
  const uint64_t blocks = (count + kCsvBlockSamples - 1) / kCsvBlockSamples;
  progress.SetRange(0, static_cast<int>(blocks));
  progress.SetPosition(0);
  // WriteCsvLines sets a range and position of its own on each call, which would restart the
  // caller's progress at every piece; this one swallows them.
  CsvProgress quiet;
  // No larger than the recording needs, and never above one piece, so memory stays bounded for any
  // length.
  std::vector<double> piece(std::min<uint64_t>(count, kPiece));
  FileError readError;
  bool read = true;
  bool written = true;
  for (uint64_t first = 0; first < count && read && written; first += kPiece) {
    const auto n = static_cast<uint32_t>(std::min<uint64_t>(count - first, kPiece));
    read = source.Read(static_cast<int64_t>(first), n, piece.data(), readError);
    written = read && WriteCsvLines(write, piece.data(), n, quiet);
    if (written) {
      progress.SetPosition(static_cast<int>((first + n + kCsvBlockSamples - 1) / kCsvBlockSamples));
    }
  }
  written = written && file.Commit();
  progress.Finish(written);
  // A failed read also makes `written` false, so it is tested first to blame the source and not
  // the target.
  if (!read) {
    message = FileErrorMessage(FileAccess::kRead, sourcePath, readError);
  } else if (!written) {
    message = FileErrorMessage(FileAccess::kWrite, path, {kFileWriteError, file.systemError()});
  }
  return written;
}

}  // namespace ktv
