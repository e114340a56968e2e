#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include "device/CalibrationCurve.h"
#include "device/Ktv58Protocol.h"
#include "device/backends/simulated/SimulatedCalibration.h"
#include "files/SettingsText.h"
#include "tests/app/ClosePaths.h"
#include "tests/app/Eventually.h"
#include "tests/app/WindowFixture.h"
#include "tests/device/CounterPattern.h"

namespace ktv {
namespace {

using test::Window;

// Start from the window with a simulated instrument, on real threads.
class WindowRun : public ::testing::Test {
 protected:
  void Start(Window& w) {
    w.window->show();
    QApplication::setActiveWindow(w.window.get());
    w.window->OnStart();
    EXPECT_TRUE(w.window->runState.running);
  }
  static void WaitForIdle(Window& w) {
    ASSERT_TRUE(test::Eventually(
        [&] { return !w.window->runState.running && w.window->CloseAllowed(); }, 20000));
  }
  static std::string Title(Window& w) { return w.window->QDialog::windowTitle().toStdString(); }
};

TEST_F(WindowRun, RecordsShowsTheInformationLineAndReturnsToIdle) {
  Window w;
  w.ui().countEdit->setText("1000");
  w.ui().clockList->setCurrentIndex(2);
  w.window->panel->OnClockChanged();
  Start(w);
  EXPECT_TRUE(w.ui().stopButton->isEnabled());
  EXPECT_FALSE(w.ui().startButton->isEnabled());
  EXPECT_FALSE(w.window->close());  // refused while the run uses the window
  WaitForIdle(w);
  EXPECT_TRUE(w.window->isVisible());
  EXPECT_TRUE(w.window->runState.settings.hasData);
  EXPECT_EQ(w.window->runState.settings.sampleCount, 1000);
  EXPECT_EQ(Title(w), "KTV58 Viewer v2.0 [ Sampling: 10kHz, 1000  Trigger: None ]");
  EXPECT_FALSE(w.ui().dcReadout->text().isEmpty());
  EXPECT_FALSE(w.ui().voltageReadout->text().isEmpty());
  EXPECT_TRUE(w.ui().saveButton->isEnabled());
  EXPECT_FALSE(w.ui().stopButton->isEnabled());
  EXPECT_EQ(QApplication::focusWidget(), w.ui().startButton);
  EXPECT_TRUE(w.dialogs.messages.empty());
}

// A recording that a run made is in no file until it is saved: closing asks,
// and once a later run replaces a saved one it asks again.
TEST_F(WindowRun, ARunsRecordingIsAskedAboutBeforeTheWindowCloses) {
  Window w;
  w.ui().countEdit->setText("1000");
  Start(w);
  WaitForIdle(w);
  w.dialogs.saveAnswers = {SaveAnswer::kCancel};
  QTest::keyClick(w.window.get(), Qt::Key_Escape);
  EXPECT_EQ(w.dialogs.saveQuestions.size(), 1u);
  EXPECT_TRUE(w.window->isVisible());

  QTemporaryDir dir;
  w.dialogs.answers = {dir.filePath("run.zdw").toStdString()};
  w.window->OnSave();
  Start(w);
  WaitForIdle(w);
  EXPECT_FALSE(w.window->close());
  EXPECT_EQ(w.dialogs.saveQuestions.size(), 2u);
  w.dialogs.saveAnswers = {SaveAnswer::kDiscard};
  EXPECT_TRUE(w.window->close());
}

// While a run uses the window neither Escape nor the title bar closes it, and
// nothing more is asked about the unsaved recording on screen than Start asked:
// the run decides what there will be to save.
TEST_F(WindowRun, ClosingIsRefusedWithoutAQuestionWhileARunIsBusy) {
  Window w;
  w.Record({1.0, 2.0});  // unsaved: an idle window would ask
  w.ui().countEdit->setText("1000000");
  w.ui().clockList->setCurrentIndex(14);  // 1 Hz: far longer than the test
  w.window->panel->OnClockChanged();
  w.dialogs.saveAnswers = {SaveAnswer::kDiscard};
  Start(w);
  ASSERT_EQ(w.dialogs.saveQuestions.size(), 1u);
  QTest::qWait(50);  // the run is acquiring
  for (const test::ClosePath& path : test::kClosePaths) {
    ASSERT_TRUE(w.window->runState.running) << path.name;
    path.close(*w.window);
    EXPECT_TRUE(w.window->isVisible()) << path.name;
  }
  EXPECT_EQ(w.dialogs.saveQuestions.size(), 1u);
  w.ui().stopButton->click();
  WaitForIdle(w);
  EXPECT_TRUE(w.window->isVisible());
}

// Between the Start click and the commit the previous recording still has
// hasData set, but the run is about to write the cursor and the view.
TEST_F(WindowRun, CursorCannotBeGrabbedWhileARunIsActive) {
  Window w;
  w.Record({1.0, 2.0, 3.0});
  const Rect marker = w.window->runState.geometry.markerRect;
  const QPoint onMarker(marker.left + 2, marker.top + 2);
  w.dialogs.saveAnswers = {SaveAnswer::kDiscard};
  Start(w);  // the run thread now waits for this thread to read the panel
  QTest::mousePress(w.window.get(), Qt::LeftButton, {}, onMarker);
  EXPECT_FALSE(w.window->runState.cursor.cursorDragging);
  QTest::mouseRelease(w.window.get(), Qt::LeftButton, {}, onMarker);
  WaitForIdle(w);
  const Rect after = w.window->runState.geometry.markerRect;
  QTest::mousePress(w.window.get(), Qt::LeftButton, {}, QPoint(after.left + 2, after.top + 2));
  EXPECT_TRUE(w.window->runState.cursor.cursorDragging) << "usable again once the run has ended";
  QTest::mouseRelease(w.window.get(), Qt::LeftButton, {}, QPoint(after.left + 2, after.top + 2));
}

// The counter pattern's flag is bit 0 of the frame index and frame 1 (flag 1) is the
// trigger frame, so Edge-On stores frames 3, 5, 7, ... and Edge-Off frames 2, 4, 6, ...
TEST_F(WindowRun, AnEdgeClockStoresTheTransitionsItNames) {
  const struct {
    const char* clock;
    int32_t divider;
    uint64_t firstFrame;
  } cases[] = {{"Edge-On", kEdgeOnDivider, 3}, {"Edge-Off", kEdgeOffDivider, 2}};
  const SimulatedCalibration calibration = DefaultSimulatedCalibration();
  const CalibrationCurve curve =
      BuildCalibrationCurve(MakeCalibrationBlock(calibration.pointVolts, calibration.pointCodes));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.clock);
    Window w("counter");
    w.ui().countEdit->setText("40");
    const int index = w.ui().clockList->findText(c.clock);
    ASSERT_GE(index, 0);
    w.ui().clockList->setCurrentIndex(index);
    w.window->panel->OnClockChanged();
    Start(w);
    WaitForIdle(w);
    EXPECT_TRUE(w.dialogs.messages.empty());
    EXPECT_EQ(w.window->runState.settings.clockDivider, c.divider);
    ASSERT_EQ(w.window->runState.settings.sampleCount, 40);
    for (int32_t i = 0; i < 40; ++i) {
      const uint64_t frame = c.firstFrame + 2 * static_cast<uint64_t>(i);
      ASSERT_EQ(w.window->runState.samples[i], CodeToVolts(curve, test::CounterCode(frame)))
          << "sample " << i << " is not frame " << frame;
    }
  }
}

// Resting the mouse on the banner while it reads "Waiting" shows what the run waits for and
// what the signal did so far, and follows the range as it widens without another move of
// the mouse; once the run is over the banner has no tooltip.
TEST_F(WindowRun, TheWaitingBannersTooltipFollowsTheSignalsRangeSoFar) {
  Window w("signal=sine:5V:0.5Hz");  // the range widens for 1.5 s
  w.ui().triggerBox->setChecked(true);
  w.window->panel->OnTriggerBoxClicked();
  w.ui().thresholdEdit->setText("15");
  const QRect banner = w.ui().bannerFrame->geometry();
  const auto hover = [&] {
    QHelpEvent help(QEvent::ToolTip, banner.center(), w.window->mapToGlobal(banner.center()));
    QApplication::sendEvent(w.window.get(), &help);
    return QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string();
  };
  const std::string prefix = "waiting for Level-H at 15.00000 V; signal so far ";
  const std::string whole = prefix + "\u22125.00 \u2026 5.00 V";
  Start(w);
  EXPECT_TRUE(test::Eventually([&] { return hover().starts_with(prefix); })) << hover();
  EXPECT_TRUE(test::Eventually(
      [&] { return QToolTip::isVisible() && QToolTip::text().toStdString() == whole; }, 10000))
      << QToolTip::text().toStdString();
  w.ui().stopButton->click();
  WaitForIdle(w);
  EXPECT_EQ(hover(), "");
}

// Start before Search records from the first KTV-58 listed: the list stays as it is and its
// tooltip names the serial. Once the list holds it, a run selects it. A threshold is marked
// as one the signal never reaches against the calibration of the instrument the next run
// would use, once a run has read it.
TEST_F(WindowRun, TheSerialListNamesTheInstrumentThatMadeTheRecording) {
  Window w("serial=7;serial=8");
  w.ui().countEdit->setText("100");
  QLineEdit* threshold = w.ui().thresholdEdit;
  const auto marked = [&] {
    return threshold->palette().color(QPalette::Active, QPalette::Base) == QColor(255, 215, 150);
  };
  const SimulatedCalibration calibration = DefaultSimulatedCalibration();
  const ReachableVolts reach = ReachableVoltsOf(
      BuildCalibrationCurve(MakeCalibrationBlock(calibration.pointVolts, calibration.pointCodes)));
  const QString never =
      QString::fromStdString("The signal never reaches this threshold: instrument 7 reads " +
                             VoltRangeText(reach.lowest, reach.highest));
  const auto setTrigger = [&](bool on) {
    if (w.ui().triggerBox->isChecked() != on) {
      w.ui().triggerBox->click();
    }
  };
  setTrigger(true);
  threshold->setText("15");
  EXPECT_FALSE(marked()) << "no calibration is known before a run";
  setTrigger(false);

  Start(w);
  WaitForIdle(w);
  ASSERT_TRUE(w.window->runState.settings.hasData);
  EXPECT_EQ(w.ui().serialList->count(), 0);
  EXPECT_EQ(w.ui().serialList->toolTip(), "Recorded with serial 7");
  setTrigger(true);
  EXPECT_TRUE(marked());
  EXPECT_EQ(threshold->toolTip(), never);

  // A file on screen names no instrument: the tooltip goes with the run's recording.
  QTemporaryDir dir;
  w.dialogs.answers = {dir.filePath("x.zdw").toStdString(), dir.filePath("x.zdw").toStdString()};
  w.window->OnSave();
  w.window->OnOpen();
  ASSERT_EQ(w.window->loadedFilePath, dir.filePath("x.zdw").toStdString());
  EXPECT_TRUE(w.ui().serialList->toolTip().isEmpty());
  setTrigger(true);
  threshold->setText("15");

  // Search lists both and selects the last, whose calibration is not known.
  w.window->OnSearch();
  ASSERT_EQ(w.ui().serialList->count(), 2);
  EXPECT_EQ(w.ui().serialList->currentText(), "8");
  EXPECT_TRUE(w.ui().serialList->toolTip().isEmpty());
  EXPECT_FALSE(marked());
  w.ui().serialList->setCurrentIndex(0);
  EXPECT_TRUE(marked()) << "the instrument a run has read";
  w.ui().serialList->setCurrentIndex(1);
  setTrigger(false);
  w.dialogs.saveAnswers = {SaveAnswer::kDiscard};
  Start(w);
  WaitForIdle(w);
  EXPECT_EQ(w.ui().serialList->currentText(), "8");
  EXPECT_TRUE(w.ui().serialList->toolTip().isEmpty());
  setTrigger(true);
  EXPECT_TRUE(marked()) << "the calibration of 8 is known now";
  EXPECT_TRUE(threshold->toolTip().contains("instrument 8 reads"));
}

// A listing that failed part way keeps the serials before the failure with none selected; a
// run then opens the first listed, and the list selects it.
TEST_F(WindowRun, ARunSelectsTheInstrumentItRecordedWithWhenTheListHoldsIt) {
  Window w("serial=7;serial=0");
  w.ui().countEdit->setText("100");
  w.window->OnSearch();
  ASSERT_EQ(w.ui().serialList->count(), 1);
  ASSERT_EQ(w.ui().serialList->currentIndex(), -1);
  w.dialogs.messages.clear();
  Start(w);
  WaitForIdle(w);
  EXPECT_TRUE(w.dialogs.messages.empty());
  EXPECT_EQ(w.ui().serialList->currentIndex(), 0);
  EXPECT_TRUE(w.ui().serialList->toolTip().isEmpty());
}

TEST_F(WindowRun, NoInstrumentKeepsThePreviousRecording) {
  Window w("none");
  w.Record({1.0, 2.0, 3.0});
  w.dialogs.saveAnswers = {SaveAnswer::kDiscard};
  Start(w);
  WaitForIdle(w);
  ASSERT_EQ(w.dialogs.messages.size(), 1u);
  EXPECT_EQ(w.dialogs.messages[0].text,
            "デバイスが見つかりません\nopening the instrument: no KTV-58 is attached");
  EXPECT_TRUE(w.dialogs.messages[0].onUiThread);
  EXPECT_TRUE(w.window->runState.settings.hasData);
  EXPECT_EQ(w.window->runState.settings.sampleCount, 3);
  EXPECT_TRUE(w.ui().saveButton->isEnabled());
}

// Unplugged after 20,000 frames of a 50,000-sample run: the samples stored are
// kept and shown, and the box says why the run ended and how many there are.
TEST_F(WindowRun, AnUnplugKeepsTheSamplesAndTheMessageCountsThem) {
  Window w("unplug=20000");
  w.ui().countEdit->setText("50000");
  Start(w);
  WaitForIdle(w);
  const int32_t kept = w.window->runState.settings.sampleCount;
  EXPECT_GT(kept, 0);
  EXPECT_LE(kept, 20000);
  EXPECT_TRUE(w.window->runState.settings.hasData);
  ASSERT_EQ(w.dialogs.messages.size(), 1u);
  EXPECT_EQ(w.dialogs.messages[0].text,
            "その他のエラーが発生しました\nrecording: the instrument was unplugged; " +
                std::to_string(kept) + " of 50000 samples were kept");
  EXPECT_TRUE(w.ui().saveButton->isEnabled());
}

TEST_F(WindowRun, StopEndsALongRunWithTheSamplesSoFar) {
  Window w;
  w.ui().countEdit->setText("1000000");
  w.ui().clockList->setCurrentIndex(14);  // 1 Hz: far longer than the test
  w.window->panel->OnClockChanged();
  Start(w);
  QTest::qWait(50);
  w.ui().stopButton->click();
  WaitForIdle(w);
  EXPECT_TRUE(w.dialogs.messages.empty());
  EXPECT_LT(w.window->runState.settings.sampleCount, 1000000);
  EXPECT_EQ(w.window->runState.settings.hasData, w.window->runState.settings.sampleCount > 0);
  // An empty count text refuses the next Start rather than run with another count.
  w.ui().countEdit->setText("");
  w.ui().clockList->setCurrentIndex(0);
  w.window->panel->OnClockChanged();
  w.window->OnStart();
  EXPECT_FALSE(w.window->runState.running);
  EXPECT_TRUE(w.ui().countEdit->text().isEmpty());
  EXPECT_EQ(QApplication::focusWidget(), w.ui().countEdit);
}

// F5 and Shift+F5 press Start and Stop, each only while its button is enabled.
TEST_F(WindowRun, F5StartsAndShiftF5StopsARun) {
  Window w;
  w.ui().countEdit->setText("1000000");
  w.ui().clockList->setCurrentIndex(14);  // 1 Hz: far longer than the test
  w.window->panel->OnClockChanged();
  ASSERT_TRUE(w.ShowActive());
  QTest::keyClick(w.window.get(), Qt::Key_F5, Qt::ShiftModifier);  // Stop is disabled: nothing
  EXPECT_EQ(w.window->runState.stopRequest, 0);
  QTest::keyClick(w.window.get(), Qt::Key_F5);
  EXPECT_TRUE(w.window->runState.running);
  EXPECT_FALSE(w.ui().startButton->isEnabled());
  QTest::keyClick(w.window.get(), Qt::Key_F5);  // Start is disabled during the run
  QTest::qWait(50);
  QTest::keyClick(w.window.get(), Qt::Key_F5, Qt::ShiftModifier);
  EXPECT_EQ(w.window->runState.stopRequest, 1);
  WaitForIdle(w);
  EXPECT_TRUE(w.dialogs.messages.empty());
  EXPECT_LT(w.window->runState.settings.sampleCount, 1000000);
  EXPECT_EQ(QApplication::focusWidget(), w.ui().startButton);
}

}  // namespace
}  // namespace ktv
