#pragma once

// A window test's recordings read in place: float32 WAVs of any length and rate made by
// hand, and the cache folder of the test's own.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "files/SampleWriter.h"
#include "tests/app/Eventually.h"
#include "tests/app/WindowFixture.h"
#include "tests/files/TempFolder.h"
#include "tests/files/WavBytes.h"

namespace ktv::test {

// The window's cache folder is the test's own.
class RecordingFilesFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_CACHE_HOME", dir.filePath("cache").toStdString().c_str(), 1);
  }
  void TearDown() override { unsetenv("XDG_CACHE_HOME"); }

  std::string PathOf(const char* name) const { return dir.filePath(name).toStdString(); }

  // A float32 WAV at rate of count samples: a slow sine with a spike either side of an index
  // block's edge.
  std::string WriteLongWav(const char* name, std::size_t count, uint32_t rate = 50000) {
    std::vector<float> floats(count);
    for (std::size_t i = 0; i < count; ++i) {
      floats[i] = static_cast<float>(std::sin(static_cast<double>(i) * 0.0002) * 4.0);
    }
    if (count > 65536 * 7) {
      floats[65536 * 7 - 1] = 8.0f;
      floats[65536 * 7] = -8.0f;
    }
    test::WavFields fields;
    fields.rate = rate;
    fields.data = test::Floats32(floats);
    test::WriteBytes(PathOf(name), fields.Bytes());
    return PathOf(name);
  }

  // A recorder of a WAV at `name`, as `ktv58 record` writes one: durable at each checkpoint,
  // locked until it is finished; null when it cannot open the file.
  std::unique_ptr<SampleWriter> StartRecorder(const char* name) const {
    SampleFileOptions options;
    options.durable = true;
    options.sync = SyncMode::kUnsynced;
    RecordingInfo info;
    info.clockDivider = 5;
    auto writer = MakeSampleWriter(SampleFileKind::kWav, info, options);
    return writer->Open(PathOf(name)) ? std::move(writer) : nullptr;
  }

  // Opened as the Open button opens it, and waited for until it is on screen.
  static bool OpenAndWait(Window& w, const std::string& path) {
    w.dialogs.answers = {path};
    w.ui().openButton->click();
    return test::Eventually([&] { return w.window->runState.settings.hasData; });
  }

  static QImage Image(Window& w) {
    return w.window->SnapshotImage().convertToFormat(QImage::Format_RGB32);
  }

  static std::string Text(QLineEdit* edit) { return edit->text().toStdString(); }

  QTemporaryDir dir;
};

}  // namespace ktv::test
