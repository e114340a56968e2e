// `ktv58 render` against the window itself: the same file opened with the
// window's Open button, the cursor placed and the view zoomed with its mouse,
// keys and buttons, and the window's off-screen image compared pixel for pixel
// with the tool's picture.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <string>

#include "files/WaveformFile.h"
#include "tests/app/ToolPicture.h"
#include "tests/app/WindowFixture.h"
#include "view/ViewMapping.h"

namespace ktv {
namespace {

using test::Window;

class ToolRender : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(w.ShowActive()); }

  // A 10,000-sample sine with spikes, as a file.
  std::string WriteSine(int32_t divider) {
    AcquisitionSettings settings;
    settings.clockDivider = divider;
    settings.sampleCount = kCount;
    for (int32_t i = 0; i < kCount; ++i) {
      store[static_cast<std::size_t>(i)] = 9.0 * std::sin(i * 0.01) + (i % 7 == 0 ? 3.0 : 0.0);
    }
    const std::string path = dir.filePath("sine.zdw").toStdString();
    std::string message;
    EXPECT_TRUE(WriteWaveformFile(path, settings, store.data(), message)) << message;
    return path;
  }

  uint64_t Cursor() { return w.window->runState.cursor.cursorSample; }

  // As a user gets there: End, or a click on the sample's column, then single steps.
  void MoveCursorTo(uint32_t sample) {
    const PlotGeometry& g = w.window->runState.geometry;
    if (sample + 1 >= kCount) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    } else if (sample > 0) {
      const QPoint at(SampleToColumn(g, w.window->runState.zoom, sample),
                      (g.plotRect.top + g.plotRect.bottom) / 2);
      QTest::mouseClick(w.window.get(), Qt::LeftButton, {}, at);
    }
    for (int steps = 0; Cursor() != sample && steps < 100; ++steps) {
      QTest::keyClick(QApplication::focusWidget(),
                      Cursor() < sample ? Qt::Key_Right : Qt::Key_Left);
    }
    ASSERT_EQ(Cursor(), sample);
  }

  static constexpr int32_t kCount = 10000;
  QTemporaryDir dir;
  SampleStore store;
  Window w;
};

TEST_F(ToolRender, DrawsWhatTheWindowShowsOfTheSameFile) {
  const struct {
    int32_t divider;
    uint32_t cursor, level;
  } cases[] = {{1, 0, 0}, {-1, 10000, 0}, {20, 6543, 3}, {1, 0, 7}, {-2, 9999, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "divider " << c.divider << ", cursor " << c.cursor << ", level " << c.level);
    const std::string path = WriteSine(c.divider);
    w.dialogs.answers = {path};
    w.ui().openButton->click();
    ASSERT_TRUE(w.window->runState.settings.hasData);
    MoveCursorTo(c.cursor);
    for (uint32_t level = 0; level < c.level; ++level) {
      w.ui().zoomInButton->click();
    }
    ASSERT_EQ(w.window->runState.zoom.zoomLevel, c.level);

    const QImage tool = test::ToolPicture(
        path, dir.filePath("plot.png"),
        {"--cursor", QString::number(c.cursor), "--zoom", QString::number(c.level)});
    ASSERT_FALSE(tool.isNull());
    EXPECT_EQ(tool, w.window->SnapshotImage().convertToFormat(QImage::Format_RGB32));
  }
}

}  // namespace
}  // namespace ktv
