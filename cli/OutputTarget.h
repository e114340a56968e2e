#pragma once

// Where a command's samples go and in which format. A regular file (or a name not yet taken)
// is replaced atomically and synced, its format from --format or else its extension;
// anything else the system can open (standard output as "-", /dev/stdout, /dev/null, a
// FIFO, a terminal) is written as it is, without a temporary file or syncs, as CSV unless
// --format names another.

#include <optional>
#include <string>

#include "files/FileMessages.h"
#include "files/SampleWriter.h"

namespace ktv {

struct OutputChoice {
  std::string path;  // as given; "-" is standard output
  SampleFileKind kind = SampleFileKind::kCsv;
  bool direct = false;  // not a regular file: written through a descriptor
  // For messages: the path, or "standard output".
  std::string name() const { return path == "-" ? "standard output" : path; }
};

// False with a usage error's reason: an unknown --format, or a regular file's name whose
// extension is none of the formats (both name the formats). `allowSigrok`: whether sr is
// one of them (only export makes one).
bool ChooseOutput(const std::string& path, const std::optional<std::string>& format,
                  bool allowSigrok, OutputChoice& choice, std::string& reason);

// Whether a path is written as it is: "-", a descriptor, anything there that is neither a
// regular file nor a folder.
bool IsDirectOutput(const std::string& path);

// The descriptor of this process that a path names (/dev/stdout, /dev/fd/3,
// /proc/self/fd/1), or -1.
int NamedDescriptor(const std::string& path);
// "-", or a path that names the descriptor of standard output.
bool NamesStandardOutput(const std::string& path);

// The descriptor of a direct output: standard output as it is (never closed here), a copy
// of a descriptor the path names, or the path opened for writing (closed when this goes).
class DirectOutput {
 public:
  DirectOutput() = default;
  DirectOutput(const DirectOutput&) = delete;
  DirectOutput& operator=(const DirectOutput&) = delete;
  ~DirectOutput();

  // False with errno set.
  bool Open(const OutputChoice& choice, int standardOutput);
  int fd() const { return fd_; }
  // Closes a path opened here; false with errno set when the close reports a failed write.
  bool Close();

 private:
  int fd_ = -1;
  bool owned_ = false;
};

// Bytes made whole in memory (an image) to a path that is not "-": a regular file replaced
// only by the complete new one, anything else written as it is. False with the open or
// write error and the system's reason.
bool WriteWholeOutput(const std::string& path, const std::string& bytes, FileError& error);

}  // namespace ktv
