// The window on a screen of device pixel ratio 2 (QT_SCALE_FACTOR=2, set
// before the test program's QApplication exists).

#include <gtest/gtest.h>

#include <QPainter>
#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "files/WaveformFile.h"
#include "tests/app/ControlTexts.h"
#include "tests/app/Eventually.h"
#include "tests/app/ToolPicture.h"
#include "tests/app/WindowFixture.h"
#include "tests/files/WavBytes.h"
#include "view/render/PlotDrawing.h"

namespace ktv {
namespace {

[[maybe_unused]] const bool kScaled = setenv("QT_SCALE_FACTOR", "2", 1) == 0;

using test::Window;

constexpr QRgb kGridGrey = qRgb(168, 168, 168);

std::vector<double> Ramp() {
  std::vector<double> values(1000);
  for (std::size_t i = 0; i < values.size(); ++i) {
    values[i] = static_cast<double>(i % 50) * 0.3 - 7.0;
  }
  return values;
}

// Rows y and y + 1 grey at device column x, the rows around them not.
bool TwoRowsGrey(const QImage& image, int x, int y) {
  return image.pixel(x, y) == kGridGrey && image.pixel(x, y + 1) == kGridGrey &&
         image.pixel(x, y - 1) != kGridGrey && image.pixel(x, y + 2) != kGridGrey;
}

TEST(WindowHiDpi, ImageAndScreenAreAtDeviceResolutionInTheSameLayout) {
  Window w;
  CtestDlg& dlg = *w.window;
  ASSERT_EQ(dlg.devicePixelRatioF(), 2.0);
  EXPECT_EQ(dlg.size(), QSize(1006, 597));
  EXPECT_EQ(w.ui().openButton->geometry(), QRect(907, 540, 27, 27));

  w.Record(Ramp());
  const QImage image = dlg.SnapshotImage();
  ASSERT_EQ(image.size(), QSize(2012, 1194));
  EXPECT_EQ(image.devicePixelRatio(), 2.0);
  const PlotGeometry& g = dlg.runState.geometry;
  const int x = 2 * (g.plotRect.left + 20);
  EXPECT_TRUE(TwoRowsGrey(image, x, 2 * g.gridYPositive[10]));
  EXPECT_TRUE(TwoRowsGrey(image, x, 2 * g.gridYNegative[10]));

  // The paint handler copies device pixels one to one: the screen shows the
  // whole image with its fine text, not a scaled copy. (The plot with its time
  // labels and the volt labels of its upper half: no control lies over them.)
  dlg.show();
  const QImage screen = dlg.grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(screen.size(), QSize(2012, 1194));
  const QRect plot(2 * g.plotFrameRect.left, 0,
                   2 * (g.plotFrameRect.right + 1 - g.plotFrameRect.left),
                   2 * (g.lowerLabelBand.bottom + 1));
  const QRect labels(2 * 110, 2 * 40, 2 * 34, 2 * 100);
  for (const QRect& area : {plot, labels}) {
    EXPECT_EQ(screen.copy(area), image.copy(area));
  }
}

// A thumbnail past the window's size is drawn as finely as this screen shows
// the window: `ktv58 render --size` at twice the width is this image.
TEST(WindowHiDpi, ToolDrawsTwiceTheSizeAsTheWindowAtRatioTwo) {
  QTemporaryDir dir;
  const std::vector<double> ramp = Ramp();
  AcquisitionSettings settings;
  settings.clockDivider = 5;
  settings.sampleCount = static_cast<int32_t>(ramp.size());
  const std::string path = dir.filePath("ramp.zdw").toStdString();
  std::string message;
  ASSERT_TRUE(WriteWaveformFile(path, settings, ramp.data(), message)) << message;
  Window w;
  w.window->show();
  w.dialogs.answers = {path};
  w.ui().openButton->click();
  ASSERT_TRUE(w.window->runState.settings.hasData);
  const QImage window = w.window->SnapshotImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(window.size(), QSize(2012, 1194));
  EXPECT_EQ(test::ToolPicture(path, dir.filePath("thumb.png"), {"--size", "2012"}), window);
}

// A new ratio (another screen, another scale) makes the image anew at it, drawn
// from the state; during a run it waits for the run's end.
TEST(WindowHiDpi, ImageFollowsAChangedRatioOnceNoRunDrawsIntoIt) {
  Window w;
  CtestDlg& dlg = *w.window;
  w.Record(Ramp());
  dlg.show();
  const QImage expected = dlg.SnapshotImage();
  const auto imageAtRatio = [&](qreal ratio) {
    const Guarded<QImage>::Lock drawLock(dlg.runState.offscreenImage);
    return dlg.runState.offscreenImage.With(drawLock).devicePixelRatio() == ratio;
  };
  const auto putCoarseImage = [&] {
    const Guarded<QImage>::Lock drawLock(dlg.runState.offscreenImage);
    dlg.runState.offscreenImage.With(drawLock) = MakeOffscreenImage(dlg.clientRect, 1.0);
  };

  putCoarseImage();  // as it was drawn on a screen of ratio 1
  dlg.repaint();
  EXPECT_TRUE(test::Eventually([&] { return imageAtRatio(2.0); }));
  EXPECT_EQ(dlg.SnapshotImage(), expected);

  putCoarseImage();
  dlg.runState.running = true;
  dlg.repaint();
  QCoreApplication::processEvents();
  EXPECT_TRUE(imageAtRatio(1.0));  // the run keeps drawing into the image it has
  dlg.runState.running = false;
  dlg.ReturnToIdle();
  EXPECT_TRUE(imageAtRatio(2.0));
  EXPECT_EQ(dlg.SnapshotImage(), expected);
}

// A file changed under the window cannot be drawn again at a new ratio: the picture it has
// stays, scaled, rather than a new image left empty by the reads that fail.
TEST(WindowHiDpi, AFileChangedUnderTheWindowKeepsItsPictureAtANewRatio) {
  QTemporaryDir dir;
  const std::string path = dir.filePath("run.wav").toStdString();
  const std::vector<double> ramp = Ramp();
  test::WavFields fields;
  fields.data = test::Floats32(std::vector<float>(ramp.begin(), ramp.end()));
  std::ofstream(path, std::ios::binary) << fields.Bytes();
  Window w;
  CtestDlg& dlg = *w.window;
  ASSERT_TRUE(w.ShowActive());
  w.dialogs.answers = {path};
  w.ui().openButton->click();
  ASSERT_TRUE(test::Eventually([&] { return dlg.runState.settings.hasData; }));
  std::filesystem::resize_file(path, 100);
  ASSERT_TRUE(test::Eventually([&] { return !w.dialogs.messages.empty(); }));
  QImage drawn = dlg.SnapshotImage();
  {
    // As it was drawn on a screen of ratio 1.
    const Guarded<QImage>::Lock drawLock(dlg.runState.offscreenImage);
    dlg.runState.offscreenImage.With(drawLock).setDevicePixelRatio(1.0);
  }
  dlg.repaint();
  QCoreApplication::processEvents();
  QImage kept = dlg.SnapshotImage();
  kept.setDevicePixelRatio(drawn.devicePixelRatio());
  EXPECT_EQ(kept, drawn);
  EXPECT_EQ(w.dialogs.messages.size(), 1u);
}

// At a scale of 2 too, every control's text fits its control.
TEST(WindowHiDpi, EveryControlsTextFitsItsControl) {
  // Serials as long as the list holds them: nine digits.
  Window w("serial=999999999;serial=88888888");
  ASSERT_EQ(w.window->devicePixelRatioF(), 2.0);
  w.window->OnSearch();
  ASSERT_EQ(w.ui().serialList->count(), 2);
  test::ExpectEveryControlTextFits(*w.window);
}

}  // namespace
}  // namespace ktv
