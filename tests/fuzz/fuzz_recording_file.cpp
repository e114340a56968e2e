// Any bytes as a recording, through the opener that reads at random (every kind: waveform
// file, WAV, sigrok session) and through the stream reader that shares its header parsers.
// Each answers with a known text; a file the opener accepts reads whole and in pieces to the
// same bits, never counts more samples than its bytes hold, and reads as a stream to the same
// samples (a session excepted, which no stream can hold).

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzFile.h"
#include "files/FileMessages.h"
#include "files/RecordingFile.h"
#include "files/SampleFileReader.h"

namespace {

bool Known(const ktv::FileError& error) {
  using namespace ktv;
  return IsFileError(error, kFileFormatError) || IsFileError(error, kFileReadError) ||
         IsFileError(error, kFileOpenError);
}

void Require(bool condition) {
  if (!condition) {
    std::abort();
  }
}

// The same bits (NaN samples included).
bool Same(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const ktv::fuzz::FuzzFile file;
  const std::string& path = file.Hold(data, size);
  ktv::FileError error;
  const auto recording = ktv::OpenRecordingFile(path, error);
  if (recording == nullptr) {
    Require(Known(error) && (error.detail != nullptr || error.systemError != 0));
    return 0;
  }
  const int64_t count = recording->count();
  // Two bytes a sample at the least (16-bit PCM), and a session's floats unpacked from at
  // most what deflate gives back (1032 to 1).
  Require(count >= 0 &&
          static_cast<uint64_t>(count) <=
              (recording->kind() == ktv::RecordingKind::kSigrok ? size * 1032 / 4 : size / 2));
  std::vector<double> whole(static_cast<std::size_t>(count));
  Require(recording->Read(0, whole.size(), whole.data(), error));
  std::vector<double> pieces(whole.size());
  for (std::size_t at = 0, n = 1; at < pieces.size(); at += n, n = n * 2 + 1) {
    n = std::min(n, pieces.size() - at);
    Require(recording->Read(static_cast<int64_t>(at), n, pieces.data() + at, error));
  }
  Require(Same(whole, pieces));
  double beyond = 0.0;
  Require(!recording->Read(count, 1, &beyond, error) && Known(error));
  if (recording->kind() == ktv::RecordingKind::kSigrok) {
    return 0;
  }
  // The same bytes read once from the start, as standard input brings them.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  Require(fd >= 0);
  ktv::SampleFileReader stream;
  Require(stream.OpenStream(fd, error));
  std::vector<double> streamed;
  std::vector<double> piece(333);
  for (std::size_t got = 1; got != 0;) {
    Require(stream.Read(piece.data(), piece.size(), got, error));
    streamed.insert(streamed.end(), piece.begin(), piece.begin() + static_cast<long>(got));
  }
  ::close(fd);
  Require(Same(streamed, whole));
  return 0;
}
