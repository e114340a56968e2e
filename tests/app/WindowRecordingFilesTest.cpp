// The window opens every recording the tool writes, of any length: a WAV or a session read in
// place, a long one drawn from its index (built while the window stays usable, kept in the
// cache; the pixels against `ktv58 render`'s are WindowRecordingToolTest's); Save refuses
// what a waveform file cannot hold and says why; CSV export streams the file; a file still being
// recorded is followed until its recorder lets go, and then looks as a fresh open of it does.

#include <gtest/gtest.h>

#include <QHelpEvent>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QToolTip>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "files/CsvFile.h"
#include "files/SampleWriter.h"
#include "files/WaveformFile.h"
#include "tests/app/DragAndDrop.h"
#include "tests/app/Eventually.h"
#include "tests/app/RecordingFiles.h"
#include "tests/app/WindowFixture.h"
#include "tests/files/TempFolder.h"
#include "tests/files/WavBytes.h"
#include "view/Statistics.h"
#include "view/ZoomState.h"

namespace ktv {
namespace {

using test::Eventually;
using test::Window;
using WindowRecordingFiles = test::RecordingFilesFixture;

TEST_F(WindowRecordingFiles, OpenOffersTheWaveformFileFirstThenEveryRecordingThenEachKind) {
  Window w;
  w.dialogs.answers = {std::nullopt};
  w.ui().openButton->click();
  ASSERT_EQ(w.dialogs.files.size(), 1u);
  const QStringList filters =
      QString::fromStdString(w.dialogs.files[0].request.filter).split(QStringLiteral(";;"));
  EXPECT_EQ(filters, (QStringList{"ZDWファイル (*.zdw)", "記録ファイル (*.zdw *.wav *.sr)",
                                  "WAVファイル (*.wav)", "sigrokセッション (*.sr)"}));
}

// A recording a waveform file can hold saves as one, and the CSV of any file is the text of
// its samples.
TEST_F(WindowRecordingFiles, SaveAndCsvExportWriteTheFilesSamples) {
  const std::string path = WriteLongWav("short.wav", 5000, 1000);
  Window w;
  ASSERT_TRUE(OpenAndWait(w, path));
  ASSERT_TRUE(w.ui().saveButton->isEnabled());
  w.dialogs.answers = {PathOf("saved.zdw")};
  w.ui().saveButton->click();
  ASSERT_TRUE(w.dialogs.messages.empty());
  WaveformHeader header;
  SampleStore saved;
  std::string message;
  ASSERT_TRUE(ReadWaveformFile(PathOf("saved.zdw"), header, saved, message)) << message;
  EXPECT_EQ(header.clockDivider, 50);
  EXPECT_EQ(header.sampleCount, 5000);

  w.dialogs.answers = {PathOf("out.csv")};
  w.ui().csvSaveButton->click();
  ASSERT_TRUE(Eventually([&] { return !w.window->ExportRunning(); }));
  CsvProgress quiet;
  ASSERT_TRUE(WriteCsvFile(PathOf("reference.csv"), saved.data(), 5000, quiet, message));
  EXPECT_EQ(test::ReadBytes(PathOf("out.csv")), test::ReadBytes(PathOf("reference.csv")));
  EXPECT_TRUE(w.dialogs.messages.empty());
}

TEST_F(WindowRecordingFiles, RefusalsShowTheReadersTwoLinesAndKeepTheRecording) {
  test::WavFields stereo;
  stereo.channels = 2;
  stereo.data = test::Floats32({0.5f, 0.5f});
  test::WriteBytes(PathOf("stereo.wav"), stereo.Bytes());
  const std::string kept = WriteLongWav("kept.wav", 3000);
  Window w;
  ASSERT_TRUE(OpenAndWait(w, kept));
  const QImage before = Image(w);
  ASSERT_TRUE(std::filesystem::create_directory(PathOf("folder.wav")));
  for (const std::string& path : {PathOf("stereo.wav"), PathOf("folder.wav")}) {
    SCOPED_TRACE(path);
    w.dialogs.messages.clear();
    w.dialogs.answers = {path};
    w.ui().openButton->click();
    ASSERT_EQ(w.dialogs.messages.size(), 1u);
    FileError error;
    EXPECT_EQ(OpenRecordingFile(path, error), nullptr);
    EXPECT_EQ(w.dialogs.messages[0].text, FileErrorMessage(FileAccess::kRead, path, error));
    EXPECT_NE(w.dialogs.messages[0].text.find('\n'), std::string::npos);
    EXPECT_EQ(w.window->loadedFilePath, kept);
    EXPECT_EQ(Image(w), before);
  }
}

TEST_F(WindowRecordingFiles, AFileCutShortOpensWithTheSamplesThereAndSaysSo) {
  std::vector<float> floats(4000, 1.25f);
  test::WavFields cut;
  cut.data = test::Floats32(floats);
  cut.dataSize = 8000 * 4;
  test::WriteBytes(PathOf("cut.wav"), cut.Bytes());
  Window w;
  ASSERT_TRUE(OpenAndWait(w, PathOf("cut.wav")));
  EXPECT_EQ(Text(w.ui().countEdit), "4000");
  ASSERT_EQ(w.dialogs.messages.size(), 1u);
  const std::string path = PathOf("cut.wav");
  EXPECT_EQ(w.dialogs.messages[0].text,
            std::string("'").append(path).append(
                "' is opened as far as it holds samples\nits header counts 8000 samples, the "
                "file holds 4000: those are read"));
}

TEST_F(WindowRecordingFiles, ADroppedWavOpensAsOpenDoes) {
  const std::string path = WriteLongWav("dropped.WAV", 3000);
  Window w;
  const test::DropResult result =
      test::DragAndDrop(*w.window, {QUrl::fromLocalFile(QString::fromStdString(path))});
  EXPECT_TRUE(result.dropAccepted);
  ASSERT_TRUE(Eventually([&] { return w.window->runState.settings.hasData; }));
  EXPECT_EQ(w.window->loadedFilePath, path);
}

// Another file opened while the first one's index is still being built: the build ends, and
// the second file is what the window shows.
TEST_F(WindowRecordingFiles, OpeningAnotherFileEndsTheBuildOfTheFirst) {
  const std::string first = WriteLongWav("first.wav", 2'000'000);
  const std::string second = WriteLongWav("second.wav", 3000);
  Window w;
  w.dialogs.answers = {first};
  w.ui().openButton->click();
  ASSERT_TRUE(OpenAndWait(w, second));
  QTest::qWait(50);
  EXPECT_EQ(w.window->loadedFilePath, second);
  EXPECT_EQ(Text(w.ui().countEdit), "3000");
}

// Closing the window while an index is built ends the build rather than waiting it out, and
// keeps nothing of it in the cache.
TEST_F(WindowRecordingFiles, ClosingTheWindowEndsTheBuild) {
  const std::string path = WriteLongWav("big.wav", 4'000'000);
  {
    Window w;
    w.dialogs.answers = {path};
    w.ui().openButton->click();
    ASSERT_FALSE(w.window->runState.settings.hasData);
  }
  // Cancelled, it kept nothing.
  EXPECT_FALSE(std::filesystem::exists(dir.filePath("cache/ktv58").toStdString()));
  // What a cancelled build left is never taken for the file's index.
  Window again;
  ASSERT_TRUE(OpenAndWait(again, path));
  EXPECT_EQ(Text(again.ui().countEdit), "4000000");
  EXPECT_EQ(again.window->runState.zoom.zoomLengths[0], 4'000'000u);
}

// A file cut while it is on screen: the reads fail, the window says so and keeps its image.
TEST_F(WindowRecordingFiles, AFileCutWhileOpenKeepsWhatIsDrawnAndSaysItChanged) {
  const std::string path = WriteLongWav("cut-later.wav", 1'300'000);
  Window w;
  ASSERT_TRUE(w.ShowActive());
  ASSERT_TRUE(OpenAndWait(w, path));
  const QImage before = Image(w);
  std::filesystem::resize_file(path, 100'000);
  w.ui().zoomInButton->click();
  ASSERT_EQ(w.dialogs.messages.size(), 1u);
  EXPECT_EQ(w.dialogs.messages[0].text.rfind("ファイル読み込みエラーです\ncannot read '" + path, 0),
            0u)
      << w.dialogs.messages[0].text;
  EXPECT_EQ(Image(w), before);
}

std::vector<double> Ramp(std::size_t first, std::size_t count) {
  std::vector<double> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    samples[i] = static_cast<double>((first + i) % 4000) / 400.0 - 5.0;  // exact in float32
  }
  return samples;
}

// A recorder inside the test writes and checkpoints; the window follows it, says so beside
// the banner and in its tooltip, and once the recorder lets go shows what a fresh open shows.
TEST_F(WindowRecordingFiles, AFileBeingRecordedIsFollowedToItsEnd) {
  const std::string path = PathOf("live.wav");
  const auto writer = StartRecorder("live.wav");
  ASSERT_NE(writer, nullptr);
  ASSERT_TRUE(writer->Append(Ramp(0, 20'000).data(), 20'000) && writer->Checkpoint());

  Window w;
  ASSERT_TRUE(w.ShowActive());
  ASSERT_TRUE(OpenAndWait(w, path));
  auto* label = w.window->findChild<QLabel*>(QStringLiteral("followingLabel"));
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(label->isVisible());
  EXPECT_EQ(Text(w.ui().countEdit), "20000");
  const QRect banner = w.ui().bannerFrame->geometry();
  const auto bannerTip = [&] {
    QToolTip::hideText();
    QHelpEvent help(QEvent::ToolTip, banner.center(), w.window->mapToGlobal(banner.center()));
    QApplication::sendEvent(w.window.get(), &help);
    return QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string();
  };
  EXPECT_EQ(bannerTip(), "Following " + path +
                             " while its recorder writes it: the view grows at every checkpoint");

  std::size_t written = 20'000;
  for (const std::size_t more : {30'000u, 250'000u, 1'000'000u}) {
    ASSERT_TRUE(writer->Append(Ramp(written, more).data(), more) && writer->Checkpoint());
    written += more;
    ASSERT_TRUE(Eventually([&] { return Text(w.ui().countEdit) == std::to_string(written); }))
        << Text(w.ui().countEdit);
    // The whole recording so far, the end in view.
    EXPECT_EQ(w.window->runState.zoom.zoomLengths[0], written);
    EXPECT_EQ(w.window->runState.zoom.zoomLevel, 0u);
  }
  // Zoomed in at the end, the view follows the end.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
  w.ui().zoomInButton->click();
  w.ui().zoomInButton->click();
  const uint64_t length = VisibleLength(w.window->runState.zoom);
  const uint64_t cursor = w.window->runState.cursor.cursorSample;
  ASSERT_EQ(cursor, written - 1);
  ASSERT_TRUE(writer->Append(Ramp(written, 40'000).data(), 40'000) && writer->Checkpoint());
  written += 40'000;
  ASSERT_TRUE(Eventually([&] { return w.window->runState.zoom.zoomLengths[0] == written; }));
  const ZoomState& zoom = w.window->runState.zoom;
  EXPECT_EQ(zoom.viewStart + VisibleLength(zoom), written);
  EXPECT_LE(VisibleLength(zoom), length * 3 / 2);
  EXPECT_GE(VisibleLength(zoom), length * 2 / 3);
  // The cursor stays on its sample.
  EXPECT_EQ(w.window->runState.cursor.cursorSample, cursor);
  w.ui().zoomNormalButton->click();

  ASSERT_TRUE(writer->Append(Ramp(written, 7).data(), 7) && writer->Finish());
  written += 7;
  ASSERT_TRUE(Eventually([&] { return !label->isVisible(); }));
  EXPECT_EQ(Text(w.ui().countEdit), std::to_string(written));
  EXPECT_EQ(bannerTip(), "");
  EXPECT_TRUE(w.dialogs.messages.empty());

  Window fresh;
  ASSERT_TRUE(fresh.ShowActive());
  ASSERT_TRUE(OpenAndWait(fresh, path));
  w.window->runState.cursor.cursorSample = 0;
  w.window->RedrawAll();
  EXPECT_EQ(Image(w), Image(fresh));
  for (QLabel* readout : {w.ui().dcReadout, w.ui().acReadout, w.ui().maxReadout, w.ui().minReadout,
                          w.ui().timeReadout, w.ui().voltageReadout}) {
    EXPECT_EQ(readout->text(), fresh.window->findChild<QLabel*>(readout->objectName())->text());
  }
  EXPECT_EQ(w.window->QDialog::windowTitle(), fresh.window->QDialog::windowTitle());
  EXPECT_EQ(w.ui().saveButton->isEnabled(), fresh.ui().saveButton->isEnabled());
}

}  // namespace
}  // namespace ktv
