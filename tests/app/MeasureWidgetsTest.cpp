// The measuring widgets on their own, each fed a SampleSource as the window will feed it: the
// spectrum pane, the measurement readouts, the marker list.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QTest>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "app/MarkerListPanel.h"
#include "app/MeasurementPanel.h"
#include "app/SpectrumPane.h"
#include "files/SampleSource.h"
#include "numtext/NumberFormat.h"
#include "tests/app/Eventually.h"
#include "tests/files/TempFolder.h"
#include "tests/view/measure/MeasureFixtures.h"
#include "view/SampleIndex.h"
#include "view/measure/MeasureText.h"
#include "view/render/PlotStyle.h"
#include "view/render/SpectrumDrawing.h"

namespace ktv {
namespace {

constexpr SampleClock k50kHz{1, 0};

// 1 V rms at 1 kHz over a small offset, 50 kHz a sample.
std::vector<double> Tone(std::size_t n) {
  return test::Sine(n, std::sqrt(2.0), 1000.0 / 50000.0, 0.01);
}

class SpectrumPaneTest : public testing::Test {
 protected:
  void SetUp() override { samples = Tone(100000); }

  bool Settled() {
    return test::Eventually([&] { return !pane.busy(); });
  }

  std::vector<double> samples;
  SpectrumPane pane;
};

TEST_F(SpectrumPaneTest, ATonesPeakThroughTheFlatTopFirstThenTheWindowChosen) {
  const test::ReadOnlySamples source(samples);
  pane.SetRecording(&source, k50kHz, "tone.wav");
  EXPECT_EQ(pane.windowChoice()->currentText().toStdString(), "Flat top");
  EXPECT_EQ(pane.window(), SpectrumWindow::kFlatTop);
  pane.ShowSelection(Selection{0, 99999});
  ASSERT_TRUE(Settled());
  const Spectrum& s = pane.spectrum();
  ASSERT_FALSE(s.levels.empty()) << pane.caption();
  EXPECT_NEAR(s.peakLevel(), 0.0, 0.1);
  EXPECT_LE(std::fabs(s.peakHz() - 1000.0), s.binHz);
  EXPECT_EQ(pane.peakText(), "Peak: " + SpectrumPeakText(s));
  EXPECT_EQ(pane.caption(), "tone.wav: 0 S to 1.99998 S, flattop, 65536 points, 3 segments");
  // The cursor starts on the peak.
  EXPECT_EQ(pane.cursorBin(), s.peakBin);

  // Another window: taken again, and drawn so.
  const std::vector<double> flatTop = s.levels;
  pane.windowChoice()->setCurrentIndex(pane.windowChoice()->findText("Hann"));
  EXPECT_EQ(pane.window(), SpectrumWindow::kHann);
  ASSERT_TRUE(Settled());
  EXPECT_NE(pane.spectrum().levels, flatTop);
  EXPECT_NE(pane.caption().find(", hann, "), std::string::npos) << pane.caption();
  // Hann scallops a tone between bins by up to 1.4 dB: the flat top is the one for amplitude.
  EXPECT_LT(pane.spectrum().peakLevel(), flatTop[pane.spectrum().peakBin] + 1e-9);
}

TEST_F(SpectrumPaneTest, ItsCursorMovesByKeyAndClickWithItsReadout) {
  const MemorySamples source(samples.data(), 100000);
  pane.SetRecording(&source, k50kHz, "tone.wav");
  // Fewer bins than pixel columns, so a click finds the bin it is on.
  pane.ShowSelection(Selection{0, 511});
  ASSERT_TRUE(Settled());
  const Spectrum& s = pane.spectrum();
  ASSERT_EQ(s.levels.size(), 257u);
  const std::size_t peak = s.peakBin;
  QTest::keyClick(&pane, Qt::Key_Right);
  EXPECT_EQ(pane.cursorBin(), peak + 1);
  EXPECT_EQ(pane.cursorText(), "Cursor: " + SpectrumBinText(s, peak + 1));
  QTest::keyClick(&pane, Qt::Key_Left);
  QTest::keyClick(&pane, Qt::Key_Left);
  EXPECT_EQ(pane.cursorBin(), peak - 1);
  QTest::keyClick(&pane, Qt::Key_Home);
  EXPECT_EQ(pane.cursorBin(), 0u);
  QTest::keyClick(&pane, Qt::Key_Left);
  EXPECT_EQ(pane.cursorBin(), 0u);
  QTest::keyClick(&pane, Qt::Key_End);
  EXPECT_EQ(pane.cursorBin(), 256u);
  QTest::keyClick(&pane, Qt::Key_Right);
  EXPECT_EQ(pane.cursorBin(), 256u);

  // A click on the picture: the bin drawn under it, and its red line drawn there.
  pane.resize(900, 560);
  pane.show();
  QApplication::processEvents();  // the layout gives the picture its size
  QWidget* picture = pane.picture();
  const SpectrumLayout layout = MakeSpectrumLayout(picture->rect(), &s, MakePlotFont());
  const int x = static_cast<int>(std::lround(SpectrumX(layout, 100 * s.binHz)));
  QTest::mouseClick(picture, Qt::LeftButton, {}, QPoint(x, layout.plot.center().y()));
  EXPECT_EQ(pane.cursorBin(), 100u);
  const QImage drawn = picture->grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(drawn.pixel(x, layout.plot.top() + 2), kCursorRed);
  EXPECT_NE(drawn.pixel(x + 3, layout.plot.top() + 2), kCursorRed);
}

TEST_F(SpectrumPaneTest, TheLastSelectionWinsAndWhatCannotBeTakenSaysWhy) {
  const MemorySamples source(samples.data(), 100000);
  pane.SetRecording(&source, k50kHz, "tone.wav");
  // Asked again before the first is done: only the last one's spectrum is shown.
  pane.ShowSelection(Selection{0, 99999});
  pane.ShowSelection(Selection{0, 49999});
  ASSERT_TRUE(Settled());
  EXPECT_EQ(pane.caption(), "tone.wav: 0 S to 0.99998 S, flattop, 65536 points, 1 segment");
  pane.ShowSelection(Selection{7, 7});
  ASSERT_TRUE(Settled());
  EXPECT_EQ(pane.caption(), "tone.wav: the selection holds fewer than two samples");
  EXPECT_EQ(pane.peakText(), "Peak: \u2014");
  EXPECT_EQ(pane.cursorText(), "Cursor: \u2014");
  // A read that fails is named in the caption.
  const test::FailingSamples failing(samples, 50000);
  pane.SetRecording(&failing, k50kHz, "cut.wav");
  pane.ShowSelection(Selection{0, 99999});
  ASSERT_TRUE(Settled());
  EXPECT_NE(pane.caption().find("cannot read 'cut.wav'"), std::string::npos) << pane.caption();
  EXPECT_TRUE(pane.spectrum().levels.empty());
  // Taken away while a spectrum is being taken: nothing comes of it.
  pane.SetRecording(&source, k50kHz, "tone.wav");
  pane.ShowSelection(Selection{0, 99999});
  pane.SetRecording(nullptr, k50kHz, "");
  EXPECT_FALSE(pane.busy());
  QTest::qWait(50);
  EXPECT_TRUE(pane.spectrum().levels.empty());
  EXPECT_EQ(pane.caption(), kNotMeasured);
}

// A square wave of 25 Hz at 1 kHz a sample riding on 1 V: 40 samples, 10 of them at 3 V.
std::vector<double> Square() {
  return test::Square(4000, 40, 10, 1.0, 3.0);
}

TEST(MeasurementPanel, TheReadoutsOfBTheSelectionAndItsTiming) {
  const std::vector<double> samples = Square();
  const MemorySamples source(samples.data(), 4000);
  MeasurementPanel panel;
  panel.SetRecording(&source, nullptr, SampleClock{50, 0}, 4000);
  panel.Measure(500, 3000);
  ASSERT_TRUE(test::Eventually([&] { return !panel.busy(); }));
  EXPECT_FALSE(panel.pairGroup()->isHidden());
  EXPECT_FALSE(panel.selectionGroup()->isHidden());
  // B at 3 s of a 4 s recording, A at 0.5 s.
  EXPECT_EQ(panel.text(Readout::kBTime), "3 S");
  EXPECT_EQ(panel.text(Readout::kBVoltage), "3.00000 V");  // sample 3000 starts a pulse
  EXPECT_EQ(panel.text(Readout::kDeltaTime), "2.5 S");
  EXPECT_EQ(panel.text(Readout::kDeltaVoltage), "2.00000 V");
  EXPECT_EQ(panel.text(Readout::kInverseDeltaTime), "0.400000 Hz");
  EXPECT_EQ(panel.text(Readout::kSamples), "2501");
  // The mean of samples 500 to 3000, summed here in long double.
  long double sum = 0;
  for (int i = 500; i <= 3000; ++i) {
    sum += samples[static_cast<std::size_t>(i)];
  }
  EXPECT_EQ(panel.text(Readout::kDcAverage), test::PrintfVolts(static_cast<double>(sum / 2501)));
  EXPECT_EQ(panel.text(Readout::kMaximum), "3.00000 V");
  EXPECT_EQ(panel.text(Readout::kMinimum), "1.00000 V");
  EXPECT_EQ(panel.text(Readout::kPeakToPeak), "2.00000 V");
  EXPECT_EQ(panel.text(Readout::kFrequency), "25.0000 Hz");
  EXPECT_EQ(panel.text(Readout::kPeriod), "40.0000 mS");
  EXPECT_EQ(panel.text(Readout::kDutyCycle), "25.0000 %");
  EXPECT_EQ(panel.text(Readout::kLevel), "2.00000 V");
  EXPECT_EQ(panel.toolTip(Readout::kFrequency), "");
  // An edge between two samples, drawn as the line between them: 10 % to 90 % is 0.8 of a
  // sample, and 63 whole rising edges from A to B (every 40 samples from 520 to 3000).
  EXPECT_EQ(panel.text(Readout::kRiseTime), "800.000 uS");
  EXPECT_EQ(panel.text(Readout::kRises), "63");

  // Without B: the pair and the column go, the timing is the whole recording's.
  panel.Measure(500, std::nullopt);
  ASSERT_TRUE(test::Eventually([&] { return !panel.busy(); }));
  EXPECT_TRUE(panel.pairGroup()->isHidden());
  EXPECT_TRUE(panel.selectionGroup()->isHidden());
  EXPECT_EQ(panel.text(Readout::kPeriods), "99");
}

TEST(MeasurementPanel, WhatCannotBeMeasuredIsTheDashWithItsReason) {
  const std::vector<double> flat(1000, 0.5);
  const MemorySamples source(flat.data(), 1000);
  MeasurementPanel panel;
  EXPECT_EQ(panel.text(Readout::kFrequency), "\u2014");
  EXPECT_EQ(panel.toolTip(Readout::kFrequency), "no recording is shown");
  panel.SetRecording(&source, nullptr, SampleClock{1, 0}, 1000);
  panel.Measure(10, 10);
  ASSERT_TRUE(test::Eventually([&] { return !panel.busy(); }));
  EXPECT_EQ(panel.text(Readout::kInverseDeltaTime), "\u2014");
  EXPECT_EQ(panel.toolTip(Readout::kInverseDeltaTime), "A and B are at the same position");
  EXPECT_EQ(panel.text(Readout::kSamples), "1");
  EXPECT_EQ(panel.text(Readout::kFrequency), "\u2014");
  EXPECT_NE(panel.toolTip(Readout::kFrequency).find("fewer than two crossings"), std::string::npos);

  // An edge clock: B has no time, delta t is in samples, only the counts of the timing.
  const std::vector<double> square = Square();
  const MemorySamples edges(square.data(), 4000);
  panel.SetRecording(&edges, nullptr, SampleClock{-1, 0}, 4000);
  panel.Measure(0, 4000);
  ASSERT_TRUE(test::Eventually([&] { return !panel.busy(); }));
  EXPECT_EQ(panel.text(Readout::kBTime), "\u2014");
  EXPECT_EQ(panel.toolTip(Readout::kBTime), "an edge clock has no time axis");
  EXPECT_EQ(panel.text(Readout::kDeltaTime), "4000 samples");
  EXPECT_EQ(panel.text(Readout::kPeriods), "99");
  EXPECT_EQ(panel.text(Readout::kFrequency), "\u2014");
  EXPECT_NE(panel.toolTip(Readout::kFrequency).find("edge clock"), std::string::npos);

  // A read that fails: every readout the dash, naming the failure.
  const test::FailingSamples failing(square, 0);
  panel.SetRecording(&failing, nullptr, SampleClock{50, 0}, 4000);
  panel.Measure(0, 100);
  EXPECT_EQ(panel.text(Readout::kDcAverage), "\u2014");
  EXPECT_NE(panel.toolTip(Readout::kDcAverage).find("cannot read"), std::string::npos)
      << panel.toolTip(Readout::kDcAverage);
}

TEST(MeasurementPanel, WithAnIndexTheSameTextsAsFromTheSamples) {
  const std::vector<double> samples = test::Noise(300000, 2.0, 9);
  const MemorySamples source(samples.data(), 300000);
  SampleIndex index;
  index.Append(samples.data(), samples.size());
  MeasurementPanel plain;
  MeasurementPanel indexed;
  plain.SetRecording(&source, nullptr, k50kHz, 300000);
  indexed.SetRecording(&source, &index, k50kHz, 300000);
  for (const auto& [a, b] :
       {std::pair<int64_t, int64_t>{12345, 287654}, {0, 300000}, {70000, 65536}}) {
    plain.Measure(a, b);
    indexed.Measure(a, b);
    for (const Readout r : {Readout::kDcAverage, Readout::kAcRms, Readout::kMaximum,
                            Readout::kMinimum, Readout::kPeakToPeak}) {
      EXPECT_EQ(indexed.text(r), plain.text(r)) << a << " " << b;
    }
  }
}

class MarkerListTest : public testing::Test {
 protected:
  MarkerListPanel panel{MarkerListPanel::Handlers{
      [this](const std::string& suggested) {
        suggestions.push_back(suggested);
        return answer;
      },
      [this](const std::string& message) { errors.push_back(message); },
      [this](int64_t position) { jumps.push_back(position); }, [this] { ++changes; }}};
  int changes = 0;
  std::optional<std::string> answer;
  std::vector<std::string> suggestions;
  std::vector<std::string> errors;
  std::vector<int64_t> jumps;
  test::TempFolder folder;
};

TEST_F(MarkerListTest, AddJumpAndDeleteWithTheFileKeptEqualToTheList) {
  const std::string recording = folder.Path("run.wav");
  test::WriteBytes(recording, "the recording's bytes");
  ASSERT_TRUE(panel.SetRecording(recording, 1000, k50kHz));
  EXPECT_FALSE(panel.locked());
  answer = "Start";
  ASSERT_TRUE(panel.Add(500));
  answer = std::nullopt;
  EXPECT_FALSE(panel.Add(700));  // cancelled: nothing added
  answer = "M1";
  ASSERT_TRUE(panel.Add(100));
  answer = "End";
  ASSERT_TRUE(panel.Add(1000));  // the end position is the last sample
  EXPECT_EQ(suggestions, (std::vector<std::string>{"M1", "M1", "M1", "M2"}));
  EXPECT_EQ(changes, 3);  // once a marker written, not for the one cancelled
  EXPECT_EQ(test::ReadBytes(folder.Path("run.wav.markers")),
            "ktv58-markers 1\n100\tM1\n500\tStart\n999\tEnd\n");
  ASSERT_EQ(panel.list()->count(), 3);
  EXPECT_EQ(
      panel.list()->item(1)->text().toStdString(),
      "Start  " + FormatTimeInUnitOf(PositionTimeNs(k50kHz, 1000), PositionTimeNs(k50kHz, 500)));
  EXPECT_EQ(test::ReadBytes(recording), "the recording's bytes");

  // Enter on a marker jumps to it; Delete removes it from the list and the file.
  panel.list()->setCurrentRow(1);
  QTest::keyClick(panel.list(), Qt::Key_Return);
  EXPECT_EQ(jumps, std::vector<int64_t>{500});
  QTest::keyClick(panel.list(), Qt::Key_Delete);
  EXPECT_EQ(test::ReadBytes(folder.Path("run.wav.markers")),
            "ktv58-markers 1\n100\tM1\n999\tEnd\n");
  EXPECT_EQ(panel.list()->currentRow(), 1);  // the next one is chosen
  QTest::keyClick(panel.list(), Qt::Key_Delete);
  QTest::keyClick(panel.list(), Qt::Key_Delete);
  EXPECT_TRUE(panel.markers().empty());
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"run.wav"});  // no markers: no file

  // A name that cannot be kept is refused and nothing is written.
  answer = "two\tparts";
  EXPECT_FALSE(panel.Add(5));
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"run.wav"});
  // Read back as written.
  answer = "Again";
  ASSERT_TRUE(panel.Add(5));
  MarkerListPanel reread{MarkerListPanel::Handlers{{}, {}, {}, {}}};
  ASSERT_TRUE(reread.SetRecording(recording, 1000, k50kHz));
  EXPECT_EQ(reread.markers(), (std::vector<Marker>{{5, "Again"}}));
}

TEST_F(MarkerListTest, ADamagedFileOrNoneLocksTheListAndNothingIsWritten) {
  const std::string recording = folder.Path("run.wav");
  const std::string damaged = "ktv58-markers 1\n12\tfine\nxx\tbad\n";
  test::WriteBytes(folder.Path("run.wav.markers"), damaged);
  EXPECT_FALSE(panel.SetRecording(recording, 1000, k50kHz));
  EXPECT_TRUE(panel.locked());
  EXPECT_TRUE(panel.markers().empty());
  EXPECT_NE(panel.list()->toolTip().toStdString().find("run.wav.markers"), std::string::npos)
      << panel.list()->toolTip().toStdString();
  answer = "New";
  EXPECT_FALSE(panel.Add(3));
  EXPECT_EQ(test::ReadBytes(folder.Path("run.wav.markers")), damaged);
  EXPECT_TRUE(suggestions.empty());
  ASSERT_EQ(errors.size(), 1u);

  // A recording without a file of its own.
  EXPECT_TRUE(panel.SetRecording("", 1000, k50kHz));
  EXPECT_TRUE(panel.locked());
  EXPECT_FALSE(panel.Add(3));
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[1].find("save the recording first"), std::string::npos);

  // A file that cannot be written leaves the list as it was.
  ASSERT_TRUE(panel.SetRecording(folder.Path("gone/run.wav"), 1000, k50kHz));
  EXPECT_FALSE(panel.Add(3));
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_TRUE(panel.markers().empty());
  EXPECT_EQ(panel.list()->count(), 0);
  EXPECT_EQ(changes, 0);
}

}  // namespace
}  // namespace ktv
