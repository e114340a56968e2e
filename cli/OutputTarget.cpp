#include "cli/OutputTarget.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "files/AtomicFile.h"

namespace ktv {

namespace {

bool InProc(const std::string& path) {
  return path.rfind("/proc/", 0) == 0;
}

// A descriptor named through /proc (/dev/stdout, /dev/fd/1, /proc/self/fd/1) is written as
// it is, even where it leads to a regular file: replacing that file would leave whoever
// opened the descriptor with the old one.
bool DescriptorPath(const std::string& path) {
  std::error_code error;
  const std::filesystem::path name(path);
  if (std::filesystem::is_symlink(name, error) &&
      InProc(std::filesystem::read_symlink(name, error).string())) {
    return true;
  }
  const std::filesystem::path folder = std::filesystem::canonical(
      name.has_parent_path() ? name.parent_path() : std::filesystem::path("."), error);
  return !error && InProc(folder.string() + "/");
}

}  // namespace

int NamedDescriptor(const std::string& path) {
  const std::string own = "/proc/" + std::to_string(::getpid()) + "/fd";
  std::filesystem::path name(path);
  // /dev/stdout leads to /proc/self/fd/1, /dev/fd/3 lies in it; a few links at most.
  for (int links = 0; links < 8; ++links) {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::canonical(
        name.has_parent_path() ? name.parent_path() : std::filesystem::path("."), error);
    const std::string number = name.filename().string();
    if (!error && folder == own && !number.empty() && number.size() < 10 &&
        number.find_first_not_of("0123456789") == std::string::npos) {
      return std::stoi(number);
    }
    if (!std::filesystem::is_symlink(name, error)) {
      return -1;
    }
    const std::filesystem::path target = std::filesystem::read_symlink(name, error);
    if (error) {
      return -1;
    }
    name = target.is_absolute() ? target : name.parent_path() / target;
  }
  return -1;
}

bool NamesStandardOutput(const std::string& path) {
  return path == "-" || NamedDescriptor(path) == STDOUT_FILENO;
}

bool IsDirectOutput(const std::string& path) {
  struct stat status {};
  const bool exists = ::stat(path.c_str(), &status) == 0;
  return path == "-" || DescriptorPath(path) ||
         (exists && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode));
}

bool ChooseOutput(const std::string& path, const std::optional<std::string>& format,
                  bool allowSigrok, OutputChoice& choice, std::string& reason) {
  const std::string formats = allowSigrok ? kSampleFileKindNames : "csv, wav, zdw";
  choice.path = path;
  struct stat status {};
  const bool folder = ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
  choice.direct = IsDirectOutput(path);
  const auto sigrokRefused = [&](std::optional<SampleFileKind> kind) {
    if (kind != SampleFileKind::kSigrok || allowSigrok) {
      return false;
    }
    reason = "a sigrok session is made by export; record to csv, wav or zdw";
    return true;
  };
  if (format) {
    const std::optional<SampleFileKind> named = SampleFileKindNamed(*format);
    if (sigrokRefused(named)) {
      return false;
    }
    if (!named) {
      reason = "invalid --format '" + *format + "': one of " + formats;
      return false;
    }
    choice.kind = *named;
    return true;
  }
  // A folder fails when it is opened, with the system's reason.
  if (choice.direct || folder) {
    choice.kind = SampleFileKind::kCsv;
    return true;
  }
  const std::optional<SampleFileKind> byName = SampleFileKindOf(path);
  if (sigrokRefused(byName)) {
    return false;
  }
  if (!byName) {
    reason = "'" + path + "' has none of the formats' extensions (." +
             std::string(allowSigrok ? "csv .wav .sr .zdw" : "csv .wav .zdw") +
             "); name one, or give --format " + (allowSigrok ? "csv|wav|sr|zdw" : "csv|wav|zdw");
    return false;
  }
  choice.kind = *byName;
  return true;
}

DirectOutput::~DirectOutput() {
  Close();
}

bool DirectOutput::Open(const OutputChoice& choice, int standardOutput) {
  if (choice.path == "-") {
    fd_ = standardOutput;
    return true;
  }
  // A descriptor the tool was given is written where it stands: opened again, a file behind
  // it would be written from its start, over what the shell wrote there before.
  if (const int given = NamedDescriptor(choice.path); given >= 0) {
    fd_ = ::fcntl(given, F_DUPFD_CLOEXEC, 0);
    owned_ = fd_ >= 0;
    return fd_ >= 0;
  }
  // A FIFO waits here for its reader, as any writer of one does.
  fd_ = ::open(choice.path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  owned_ = fd_ >= 0;
  return fd_ >= 0;
}

bool DirectOutput::Close() {
  if (!owned_) {
    return true;
  }
  owned_ = false;
  const int fd = fd_;
  fd_ = -1;
  return ::close(fd) == 0;
}

bool WriteWholeOutput(const std::string& path, const std::string& bytes, FileError& error) {
  if (IsDirectOutput(path)) {
    OutputChoice choice;
    choice.path = path;
    DirectOutput direct;
    if (!direct.Open(choice, STDOUT_FILENO)) {
      error = {kFileOpenError, errno};
      return false;
    }
    if (!WriteAll(direct.fd(), bytes.data(), bytes.size()) || !direct.Close()) {
      error = {kFileWriteError, errno};
      return false;
    }
    return true;
  }
  AtomicFile file;
  if (file.Open(path) != AtomicFile::OpenResult::kOk) {
    error = {kFileOpenError, file.systemError()};
    return false;
  }
  if (!file.Write(bytes.data(), bytes.size()) || !file.Commit()) {
    error = {kFileWriteError, file.systemError()};
    return false;
  }
  return true;
}

}  // namespace ktv
