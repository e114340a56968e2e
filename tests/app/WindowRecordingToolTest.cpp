// The window's image of a recording read in place, held to `ktv58 render`'s picture of it at
// the views the user reaches: a long WAV drawn from its index, and a file at its own rate.

#include <gtest/gtest.h>

#include <QProcess>
#include <cmath>
#include <string>

#include "tests/app/RecordingFiles.h"
#include "tests/app/ToolPicture.h"
#include "view/Statistics.h"

namespace ktv {
namespace {

using test::Window;
using WindowRecordingFiles = test::RecordingFilesFixture;

// An hour's worth of a file is the same thing smaller: beyond the store, drawn from the
// index, exactly as the tool draws it at every view the user reaches.
TEST_F(WindowRecordingFiles, ALongWavIsDrawnAsTheToolDrawsItAndSaveSaysWhyItCannot) {
  constexpr std::size_t kLong = 1'300'000;
  const std::string path = WriteLongWav("long.wav", kLong);
  Window w;
  ASSERT_TRUE(w.ShowActive());
  ASSERT_TRUE(OpenAndWait(w, path));
  EXPECT_TRUE(w.dialogs.messages.empty());
  EXPECT_EQ(w.window->loadedFilePath, path);
  EXPECT_EQ(w.window->QDialog::windowTitle().toStdString(),
            "KTV58 Viewer v2.0 - " + path + " [ Sampling: 50kHz, 1300000  Trigger: None ]");
  EXPECT_EQ(Text(w.ui().countEdit), "1300000");
  EXPECT_EQ(Text(w.ui().totalTimeEdit), "26 S");
  EXPECT_EQ(w.ui().clockList->currentText(), "50kHz");
  EXPECT_FALSE(w.ui().saveButton->isEnabled());
  EXPECT_NE(w.ui().saveButton->toolTip().toStdString().find("at most 1000000 samples"),
            std::string::npos);
  EXPECT_TRUE(w.ui().csvSaveButton->isEnabled());
  EXPECT_TRUE(w.ui().zoomInButton->isEnabled());
  // The index was kept for the next open.
  EXPECT_EQ(test::TempFolder::NamesIn(dir.filePath("cache/ktv58").toStdString()).size(), 1u);

  // The summary is the tool's, to the digit.
  QProcess info;
  info.start(KTV58_PROGRAM, {"info", QString::fromStdString(path)});
  ASSERT_TRUE(info.waitForFinished(60000));
  const QString printed = QString::fromUtf8(info.readAllStandardOutput());
  for (const auto& [key, readout] :
       {std::pair{"dc_average: ", w.ui().dcReadout}, std::pair{"ac_rms: ", w.ui().acReadout},
        std::pair{"maximum: ", w.ui().maxReadout},
        std::pair{"peak_to_peak: ", w.ui().peakReadout}}) {
    EXPECT_TRUE(printed.contains(key + readout->text() + "\n")) << key;
  }

  const auto tool = [&](uint64_t cursor, uint32_t level) {
    return test::ToolPicture(
        path, dir.filePath("plot.png"),
        {"--cursor", QString::number(cursor), "--zoom", QString::number(level)});
  };
  EXPECT_EQ(Image(w), tool(0, 0));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
  ASSERT_EQ(w.window->runState.cursor.cursorSample, kLong - 1);
  for (int i = 0; i < 5; ++i) {
    w.ui().zoomInButton->click();
  }
  EXPECT_EQ(Image(w), tool(kLong - 1, 5));
  EXPECT_EQ(w.ui().voltageReadout->text().toStdString(),
            FormatVolts(static_cast<float>(std::sin((kLong - 1) * 0.0002) * 4.0)));
}

TEST_F(WindowRecordingFiles, AFilesOwnRateTimesTheViewAndCannotBeSavedAsAWaveformFile) {
  const std::string path = WriteLongWav("cd.wav", 44100, 44100);
  Window w;
  ASSERT_TRUE(OpenAndWait(w, path));
  EXPECT_EQ(Text(w.ui().totalTimeEdit), "1 S");
  EXPECT_NE(w.window->QDialog::windowTitle().toStdString().find("[ Sampling: 44100Hz, 44100  "),
            std::string::npos);
  EXPECT_FALSE(w.ui().saveButton->isEnabled());
  EXPECT_NE(w.ui().saveButton->toolTip().toStdString().find("44100 Hz"), std::string::npos);
  QTest::keyClick(w.window.get(), Qt::Key_End);
  // The last sample, 44099 periods of 1/44100 s, to the nanosecond.
  EXPECT_EQ(w.ui().timeReadout->text().toStdString(), "0.999977324 S");
  EXPECT_EQ(Image(w), test::ToolPicture(path, dir.filePath("plot.png"), {"--cursor", "44099"}));
}

}  // namespace
}  // namespace ktv
