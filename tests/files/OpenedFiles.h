#pragma once

// Opening a recording and reading all of it, for the tests of the readers.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "files/RecordingFile.h"

namespace ktv::test {

inline std::unique_ptr<RecordingFile> OpenForTest(const std::string& path) {
  FileError error;
  auto file = OpenRecordingFile(path, error);
  EXPECT_NE(file, nullptr) << FileErrorMessage(FileAccess::kRead, path, error);
  return file;
}

inline std::vector<double> ReadWhole(const SampleSource& source) {
  std::vector<double> samples(static_cast<std::size_t>(source.count()));
  FileError error;
  EXPECT_TRUE(source.Read(0, samples.size(), samples.data(), error))
      << (error.detail != nullptr ? error.detail : "");
  return samples;
}

}  // namespace ktv::test
