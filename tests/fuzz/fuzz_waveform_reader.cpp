// Any bytes as a waveform file: the reader must answer with a result and a known text, and a
// file it accepts must hold every sample its header announces.

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "files/FileMessages.h"
#include "files/WaveformFile.h"

namespace {

struct FuzzFile {
  FuzzFile() {
    path = (std::filesystem::temp_directory_path() / "ktv-fuzz-XXXXXX").string();
    const int fd = ::mkstemp(path.data());
    if (fd < 0) {
      std::abort();
    }
    ::close(fd);
  }
  ~FuzzFile() { ::unlink(path.c_str()); }
  std::string path;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static FuzzFile file;
  static ktv::SampleStore store;
  FILE* out = std::fopen(file.path.c_str(), "wb");
  if (out == nullptr || std::fwrite(data, 1, size, out) != size || std::fclose(out) != 0) {
    std::abort();
  }
  ktv::WaveformHeader header;
  std::string message;
  if (ktv::ReadWaveformFile(file.path, header, store, message)) {
    if (!message.empty() || header.sampleCount < 1 ||
        size < ktv::kWaveformHeaderSize + 8u * static_cast<std::size_t>(header.sampleCount) ||
        std::memcmp(store.data(), data + ktv::kWaveformHeaderSize, 8u * header.sampleCount) != 0) {
      std::abort();
    }
  } else if (message != ktv::kFileFormatError && message != ktv::kFileReadError) {
    std::abort();
  }
  return 0;
}
