#pragma once

// The one file a fuzzer writes each input to, so the readers open it as they open any file.

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace ktv::fuzz {

class FuzzFile {
 public:
  FuzzFile() : path_((std::filesystem::temp_directory_path() / "ktv-fuzz-XXXXXX").string()) {
    const int fd = ::mkstemp(path_.data());
    if (fd < 0) {
      std::abort();
    }
    ::close(fd);
  }
  FuzzFile(const FuzzFile&) = delete;
  FuzzFile& operator=(const FuzzFile&) = delete;
  ~FuzzFile() { ::unlink(path_.c_str()); }

  // The input as the file's whole content.
  const std::string& Hold(const uint8_t* data, std::size_t size) const {
    FILE* out = std::fopen(path_.c_str(), "wb");
    if (out == nullptr || std::fwrite(data, 1, size, out) != size || std::fclose(out) != 0) {
      std::abort();
    }
    return path_;
  }

 private:
  std::string path_;
};

}  // namespace ktv::fuzz
