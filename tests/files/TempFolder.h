#pragma once

#include <string>
#include <vector>

namespace ktv::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder();

  std::string Path(const std::string& name) const { return path_ + "/" + name; }
  // The folder itself, without a trailing slash.
  const std::string& path() const { return path_; }
  std::vector<std::string> Names() const;
  // The names in any folder, sorted.
  static std::vector<std::string> NamesIn(const std::string& folder);

 private:
  std::string path_;
};

std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);

}  // namespace ktv::test
