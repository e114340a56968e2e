#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <vector>

#include "files/WaveformFile.h"
#include "numtext/NumberFormat.h"
#include "tests/app/Eventually.h"
#include "tests/app/WindowFixture.h"
#include "view/ViewMapping.h"
#include "view/render/PlotDrawing.h"

namespace ktv {
namespace {

using test::Window;

constexpr QRgb kRed = qRgb(255, 0, 0);

class WindowCursor : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<double> ramp(1000);
    for (std::size_t i = 0; i < ramp.size(); ++i) {
      ramp[i] = static_cast<double>(i) / 100.0;
    }
    w.window->show();
    w.Record(ramp);
  }

  void Send(QEvent::Type type, QPoint p, Qt::MouseButtons buttons) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(p), QPointF(w.window->mapToGlobal(p)), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(w.window.get(), &event);
  }
  void Press(QPoint p) { Send(QEvent::MouseButtonPress, p, Qt::LeftButton); }
  void DragTo(QPoint p) { Send(QEvent::MouseMove, p, Qt::LeftButton); }
  void Release(QPoint p) { Send(QEvent::MouseButtonRelease, p, Qt::NoButton); }

  const PlotGeometry& g() { return w.window->runState.geometry; }
  int MidY() { return (g().plotRect.top + g().plotRect.bottom) / 2; }
  bool Dragging() { return w.window->runState.cursor.cursorDragging; }
  bool Ticking() { return w.window->cursorTimer.isActive(); }

  Window w;
};

// Near the line, on the marker, or anywhere in the plot a press grabs the
// cursor; elsewhere it does nothing.
TEST_F(WindowCursor, GrabsNearTheLineOnTheMarkerOrInThePlot) {
  const int x0 = g().plotRect.left;  // the cursor at sample 0
  struct Case {
    QPoint p;
    bool grabbed;
  } const cases[] = {
      {{x0 + 3, MidY()}, true},  // in the plot
      {{x0 - 3, MidY()}, false},
      {{x0 + 2, MidY()}, true},
      {{x0 + 3, g().plotRect.bottom + 20}, false},  // below the plot, off the line
      {{x0 - 2, g().plotRect.bottom + 20}, true},   // far below the plot, on the line
      {{g().markerRect.right - 1, g().markerRect.top}, true},
      {{g().markerRect.right, g().markerRect.top}, false},
  };
  for (const Case& c : cases) {
    w.window->runState.cursor.cursorSample = 0;  // a grab's first tick moves it
    w.window->RedrawAll();
    Press(c.p);
    EXPECT_EQ(Dragging(), c.grabbed) << c.p.x() << "," << c.p.y();
    EXPECT_EQ(Ticking(), c.grabbed);
    Release(c.p);
    EXPECT_FALSE(Ticking());
    EXPECT_FALSE(Dragging());
  }
}

TEST_F(WindowCursor, FollowsTheMouseAndRedrawsTheLineAndReadouts) {
  const int x0 = g().plotRect.left;
  const int x1 = x0 + 100;
  Press({x0, MidY()});
  DragTo({x1, MidY()});
  const uint64_t expected = ColumnToSample(g(), w.window->runState.zoom, x1);
  ASSERT_GT(expected, 0u);
  test::Eventually([&] { return w.window->runState.cursor.cursorSample == expected; });
  EXPECT_EQ(w.window->runState.cursor.cursorSample, expected);
  Release({x1, MidY()});
  EXPECT_FALSE(Ticking());

  const QImage image = w.window->SnapshotImage();
  EXPECT_EQ(image.pixel(x1, MidY()), kRed);
  EXPECT_NE(image.pixel(x0, MidY()), kRed);
  EXPECT_EQ(w.ui().voltageReadout->text().toStdString(),
            FormatFixed(w.window->runState.samples[expected], 5) + " V");
}

TEST_F(WindowCursor, PastTheRightEdgeAtFullViewSitsOnTheEndPosition) {
  Press({g().plotRect.left, MidY()});
  DragTo({g().plotRect.right + 40, MidY()});
  test::Eventually([&] { return w.window->runState.cursor.cursorSample == 1000u; });
  EXPECT_EQ(w.window->runState.cursor.cursorSample, 1000u);
  Release({g().plotRect.right + 40, MidY()});
  EXPECT_EQ(w.window->runState.zoom.viewStart, 0u);
  EXPECT_EQ(w.ui().voltageReadout->text(), "9.99000 V");
  EXPECT_EQ(w.window->SnapshotImage().pixel(g().plotRect.right + 1, MidY()), kRed);
}

TEST_F(WindowCursor, HeldAtAnEdgeOfAZoomedViewScrollsToTheEnd) {
  w.window->OnZoomIn();
  w.window->OnZoomIn();
  const uint64_t len = VisibleLength(w.window->runState.zoom);
  ASSERT_EQ(len, 250u);
  ASSERT_EQ(w.window->runState.zoom.viewStart, 0u);
  Press({g().plotRect.left, MidY()});
  DragTo({g().plotRect.right + 5, MidY()});
  test::Eventually([&] { return w.window->runState.zoom.viewStart == 1000u - len; });
  EXPECT_EQ(w.window->runState.zoom.viewStart, 1000u - len);
  EXPECT_EQ(w.window->runState.cursor.cursorSample, 1000u);
  DragTo({g().plotRect.left - 5, MidY()});
  test::Eventually([&] { return w.window->runState.zoom.viewStart == 0u; });
  EXPECT_EQ(w.window->runState.zoom.viewStart, 0u);
  EXPECT_EQ(w.window->runState.cursor.cursorSample, 0u);
  Release({g().plotRect.left - 5, MidY()});
  EXPECT_FALSE(Ticking());
}

TEST_F(WindowCursor, MovingWithoutTheButtonArmsAndTicksThenDoNothing) {
  Press({g().plotRect.left, MidY()});
  Send(QEvent::MouseMove, {g().plotRect.left + 200, MidY()}, Qt::NoButton);
  EXPECT_FALSE(Dragging());
  EXPECT_TRUE(Ticking());  // armed
  QTest::qWait(30);
  EXPECT_EQ(w.window->runState.cursor.cursorSample, 0u);
  Press({g().plotRect.left + 1, MidY()});  // a new grab drags again
  EXPECT_TRUE(Dragging());
  Release({g().plotRect.left + 1, MidY()});
  EXPECT_FALSE(Ticking());
}

TEST_F(WindowCursor, ZoomButtonsStepTheLadderKeepTheCursorAndTakeTheFocus) {
  QApplication::setActiveWindow(w.window.get());
  w.window->runState.cursor.cursorSample = 700;
  const QString dc = w.ui().dcReadout->text();
  w.ui().zoomInButton->click();
  EXPECT_EQ(w.window->runState.zoom.zoomLevel, 1u);
  EXPECT_EQ(w.window->runState.zoom.viewStart, 450u);
  EXPECT_EQ(QApplication::focusWidget(), w.ui().zoomInButton);
  EXPECT_TRUE(w.ui().zoomOutButton->isEnabled());
  w.ui().zoomInButton->click();
  EXPECT_EQ(w.window->runState.zoom.viewStart, 575u);
  w.ui().zoomOutButton->click();
  EXPECT_EQ(w.window->runState.zoom.zoomLevel, 1u);
  EXPECT_EQ(QApplication::focusWidget(), w.ui().zoomOutButton);
  w.ui().zoomNormalButton->click();
  EXPECT_EQ(w.window->runState.zoom.zoomLevel, 0u);
  EXPECT_EQ(w.window->runState.zoom.viewStart, 0u);
  EXPECT_EQ(w.window->runState.cursor.cursorSample, 700u);
  EXPECT_FALSE(w.ui().zoomOutButton->isEnabled());
  EXPECT_EQ(QApplication::focusWidget(), w.ui().zoomNormalButton);
  EXPECT_EQ(w.ui().dcReadout->text(), dc);
  EXPECT_EQ(
      w.window->SnapshotImage().pixel(SampleToColumn(g(), w.window->runState.zoom, 700), MidY()),
      kRed);
}

// 10,000 samples at 50 kHz opened from a file, the window shown and active,
// the focus on Open as the command leaves it.
class WindowOnAFile : public ::testing::Test {
 protected:
  void SetUp() override {
    AcquisitionSettings settings;
    settings.sampleCount = 10000;
    for (int32_t i = 0; i < settings.sampleCount; ++i) {
      store[static_cast<std::size_t>(i)] = static_cast<double>(i % 200) / 20.0 - 5.0;
    }
    const std::string path = dir.filePath("ramp.zdw").toStdString();
    std::string message;
    ASSERT_TRUE(WriteWaveformFile(path, settings, store.data(), message)) << message;
    ASSERT_TRUE(w.ShowActive());
    w.dialogs.answers = {path};
    w.ui().openButton->click();
    ASSERT_TRUE(w.window->runState.settings.hasData);
    ASSERT_EQ(QApplication::focusWidget(), w.ui().openButton);
  }

  const PlotGeometry& g() { return w.window->runState.geometry; }
  const ZoomState& zoom() { return w.window->runState.zoom; }
  uint64_t Cursor() { return w.window->runState.cursor.cursorSample; }
  int MidY() { return (g().plotRect.top + g().plotRect.bottom) / 2; }
  void Key(Qt::Key key, QWidget* to = nullptr) {
    QTest::keyClick(to != nullptr ? to : QApplication::focusWidget(), key);
  }
  void Wheel(int angle, QPoint at, bool inverted = false) {
    QWheelEvent event(QPointF(at), QPointF(w.window->mapToGlobal(at)), QPoint(), QPoint(0, angle),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, inverted);
    QApplication::sendEvent(w.window.get(), &event);
  }
  QPoint PlotMiddle() { return {(g().plotRect.left + g().plotRect.right) / 2, MidY()}; }
  // The red line and the readout follow the cursor wherever it went.
  void ExpectCursorDrawn() {
    const int x = SampleToColumn(g(), zoom(), Cursor());
    EXPECT_EQ(w.window->SnapshotImage().pixel(x, MidY()), kRed) << "column " << x;
    EXPECT_EQ(w.ui().voltageReadout->text().toStdString(),
              FormatFixed(store[std::min<uint64_t>(Cursor(), 9999)], 5) + " V");
  }

  QTemporaryDir dir;
  SampleStore store;
  Window w;
};

TEST_F(WindowOnAFile, AClickInThePlotMovesTheCursorThereAtOnce) {
  const QPoint at(g().plotRect.left + 300, MidY());
  QTest::mousePress(w.window.get(), Qt::LeftButton, {}, at);
  EXPECT_EQ(Cursor(), ColumnToSample(g(), zoom(), at.x())) << "before any tick";
  QTest::mouseRelease(w.window.get(), Qt::LeftButton, {}, at);
  EXPECT_EQ(Cursor(), 4071u);  // column 300 of 737 at 10,000 samples
  EXPECT_FALSE(w.window->cursorTimer.isActive());
  ExpectCursorDrawn();
}

TEST_F(WindowOnAFile, KeysStepTheCursorAndScrollTheViewWithIt) {
  Key(Qt::Key_Right);
  EXPECT_EQ(Cursor(), 1u);
  EXPECT_EQ(QApplication::focusWidget(), w.ui().openButton) << "the arrow moved no focus";
  Key(Qt::Key_End);
  EXPECT_EQ(Cursor(), 9999u);
  Key(Qt::Key_Right);
  EXPECT_EQ(Cursor(), 10000u);  // the end position
  Key(Qt::Key_Right);
  EXPECT_EQ(Cursor(), 10000u);
  Key(Qt::Key_PageUp);
  EXPECT_EQ(Cursor(), 0u) << "a screen is the whole recording at this zoom";
  ExpectCursorDrawn();

  // Three levels in: a screen is 1250 samples.
  for (int i = 0; i < 3; ++i) {
    w.ui().zoomInButton->click();
  }
  ASSERT_EQ(VisibleLength(zoom()), 1250u);
  ASSERT_EQ(zoom().viewStart, 0u);
  Key(Qt::Key_PageDown, w.ui().zoomInButton);
  EXPECT_EQ(Cursor(), 1250u);
  EXPECT_GT(zoom().viewStart, 0u) << "the view follows the cursor";
  EXPECT_GE(SampleToColumn(g(), zoom(), Cursor()), g().plotRect.right - 1)
      << "and scrolls only as far as it must";
  ExpectCursorDrawn();
  Key(Qt::Key_End, w.ui().zoomInButton);
  EXPECT_EQ(Cursor(), 9999u);
  EXPECT_EQ(zoom().viewStart, 8750u);
  Key(Qt::Key_Left, w.ui().zoomInButton);
  EXPECT_EQ(Cursor(), 9998u);
  EXPECT_EQ(zoom().viewStart, 8750u);
  Key(Qt::Key_Home, w.ui().zoomInButton);
  EXPECT_EQ(Cursor(), 0u);
  EXPECT_EQ(zoom().viewStart, 0u);
  ExpectCursorDrawn();
  EXPECT_EQ(zoom().zoomLevel, 3u);
}

// In an edit the arrows and Home/End move the text cursor, in a list they
// choose an item; keys an edit leaves alone come on to the window.
TEST_F(WindowOnAFile, EditsAndListsKeepTheirOwnKeys) {
  w.ui().countEdit->setFocus();
  w.ui().countEdit->setCursorPosition(2);
  Key(Qt::Key_Left);
  Key(Qt::Key_End);
  EXPECT_EQ(w.ui().countEdit->cursorPosition(), 5);
  EXPECT_EQ(Cursor(), 0u);
  Key(Qt::Key_PageDown);
  EXPECT_EQ(Cursor(), 10000u);

  w.ui().clockList->setFocus();
  Key(Qt::Key_End);
  EXPECT_EQ(w.ui().clockList->currentText(), "Edge-Off");
  EXPECT_EQ(Cursor(), 10000u);

  // Ctrl with an arrow is not the cursor's.
  w.ui().openButton->setFocus();
  QTest::keyClick(w.ui().openButton, Qt::Key_Left, Qt::ControlModifier);
  EXPECT_EQ(Cursor(), 10000u);
}

TEST_F(WindowOnAFile, TheWheelZoomsAroundTheCursorThroughTheLadder) {
  w.window->runState.cursor.cursorSample = 7000;
  w.window->RedrawAll();
  ZoomState expected = zoom();
  Wheel(120, PlotMiddle());
  ASSERT_TRUE(ZoomInStep(expected, 7000, 10000));
  EXPECT_EQ(zoom().zoomLevel, 1u);
  EXPECT_EQ(zoom().viewStart, expected.viewStart);
  EXPECT_EQ(zoom().viewStart, 4500u);
  EXPECT_TRUE(w.ui().zoomOutButton->isEnabled());
  ExpectCursorDrawn();

  Wheel(60, PlotMiddle());  // half a notch: nothing yet
  EXPECT_EQ(zoom().zoomLevel, 1u);
  Wheel(60, PlotMiddle());
  EXPECT_EQ(zoom().zoomLevel, 2u);
  EXPECT_EQ(zoom().viewStart, 7000u - 1250u);

  // Natural scrolling reports the same turn with the sign flipped.
  Wheel(120, PlotMiddle(), true);
  EXPECT_EQ(zoom().zoomLevel, 1u);
  Wheel(-120, PlotMiddle(), true);
  EXPECT_EQ(zoom().zoomLevel, 2u);

  Wheel(120 * 20, PlotMiddle());  // past the deepest: it stops there
  EXPECT_EQ(zoom().zoomLevel, zoom().maxZoomLevel);
  EXPECT_FALSE(w.ui().zoomInButton->isEnabled());
  EXPECT_EQ(Cursor(), 7000u);

  Wheel(-120, {20, MidY()});  // over the settings, not the plot
  EXPECT_EQ(zoom().zoomLevel, zoom().maxZoomLevel);
  Wheel(-120 * 20, PlotMiddle());
  EXPECT_EQ(zoom().zoomLevel, 0u);
  EXPECT_EQ(zoom().viewStart, 0u);
  EXPECT_FALSE(w.ui().zoomOutButton->isEnabled());
  EXPECT_EQ(Cursor(), 7000u);
}

// At the deepest zoom the times are wider than their lines are apart: the
// labels that stay never touch.
TEST_F(WindowOnAFile, TheLabelsOfTheDeepestZoomNeverOverlap) {
  Wheel(120 * 20, PlotMiddle());
  ASSERT_EQ(VisibleLength(zoom()), 78u);
  const std::vector<QRect> cells = TimeLabelRects(w.window->Scene());
  ASSERT_GE(cells.size(), 10u);
  for (std::size_t a = 0; a < cells.size(); ++a) {
    for (std::size_t b = a + 1; b < cells.size(); ++b) {
      EXPECT_FALSE(cells[a].intersects(cells[b])) << a << " " << b;
    }
  }
}

// "+" at the deepest zoom disables itself: the focus goes on to "-", the next
// control of the tab order, and never to the read-only Total Time.
TEST_F(WindowOnAFile, FocusLeavesADisabledButtonForTheNextEnabledOne) {
  for (uint32_t level = 0; level + 1 < zoom().maxZoomLevel; ++level) {
    w.ui().zoomInButton->click();
  }
  w.ui().zoomInButton->setFocus();
  w.ui().zoomInButton->click();
  ASSERT_FALSE(w.ui().zoomInButton->isEnabled());
  EXPECT_EQ(QApplication::focusWidget(), w.ui().zoomOutButton);
  EXPECT_TRUE(w.ui().totalTimeEdit->selectedText().isEmpty());

  // Zoomed out again by the wheel: "-" disables itself with no command around it.
  w.ui().zoomOutButton->setFocus();
  Wheel(-120 * 20, PlotMiddle());
  ASSERT_FALSE(w.ui().zoomOutButton->isEnabled());
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr);
  EXPECT_TRUE(focus->isEnabled());
  EXPECT_NE(focus, w.ui().totalTimeEdit);

  // A busy period leaves no focus on Total Time either: the dialog holds it.
  w.ui().startButton->setFocus();
  w.window->SetControlsEnabled(false);
  EXPECT_EQ(QApplication::focusWidget(), w.window.get());
  w.window->SetControlsEnabled(true);
}

// Any control that loses the enabled state with the focus on it hands the focus
// past Total Time, which follows the count in the tab order; with nothing else
// enabled (Stop ending a run) the dialog takes it.
TEST_F(WindowOnAFile, AControlDisabledWithTheFocusHandsItPastTotalTime) {
  w.ui().countEdit->setFocus();
  w.ui().countEdit->setEnabled(false);
  EXPECT_EQ(QApplication::focusWidget(), w.ui().triggerBox);
  EXPECT_TRUE(w.ui().totalTimeEdit->selectedText().isEmpty());
  w.ui().countEdit->setEnabled(true);

  w.window->SetControlsEnabled(false);
  w.ui().stopButton->setEnabled(true);
  w.ui().stopButton->setFocus();
  w.ui().stopButton->setEnabled(false);
  EXPECT_EQ(QApplication::focusWidget(), w.window.get());
  EXPECT_TRUE(w.ui().totalTimeEdit->selectedText().isEmpty());
  w.window->SetControlsEnabled(true);
}

// Total Time is read-only but still a stop of Tab, so its text can be reached
// from the keyboard to copy; the walk comes round to where it began.
TEST_F(WindowOnAFile, TabWalksEveryEnabledControlTotalTimeIncluded) {
  QWidget* const first = QApplication::focusWidget();
  std::vector<QWidget*> walked;
  for (int i = 0; i < 40; ++i) {
    Key(Qt::Key_Tab);
    QWidget* const now = QApplication::focusWidget();
    ASSERT_NE(now, nullptr);
    if (now == first) {
      break;
    }
    EXPECT_TRUE(now->isEnabled()) << now->objectName().toStdString();
    walked.push_back(now);
  }
  ASSERT_EQ(QApplication::focusWidget(), first) << "the walk comes round";
  const auto stop = std::find(walked.begin(), walked.end(), w.ui().totalTimeEdit);
  ASSERT_NE(stop, walked.end());
  EXPECT_EQ(*(stop - 1), w.ui().countEdit) << "after the count, as the layout has it";
  EXPECT_EQ(w.ui().totalTimeEdit->focusPolicy(), Qt::StrongFocus);
}

TEST(WindowCursorWithoutData, ClicksDoNothing) {
  Window w;
  w.window->show();
  const int x0 = w.window->runState.geometry.plotRect.left;
  QTest::mousePress(w.window.get(), Qt::LeftButton, {}, QPoint(x0, 100));
  EXPECT_FALSE(w.window->cursorTimer.isActive());
  EXPECT_FALSE(w.window->runState.cursor.cursorDragging);
  QTest::mouseRelease(w.window.get(), Qt::LeftButton, {}, QPoint(x0, 100));
}

TEST(WindowImage, StartImageShowsTheEmptyPlotFramesAndStandBy) {
  Window w;
  const PlotGeometry& g = w.window->runState.geometry;
  const QImage image = w.window->SnapshotImage();
  ASSERT_EQ(image.size(), QSize(1006, 597));
  const int x = g.plotRect.left + 10;
  EXPECT_EQ(image.pixel(x, g.gridYPositive[0] + 3), qRgb(0, 0, 0));    // plot area
  EXPECT_EQ(image.pixel(x, g.gridYPositive[5]), qRgb(168, 168, 168));  // 5 V line
  EXPECT_EQ(image.pixel(g.plotFrameRect.left, g.gridYPositive[0] + 3), qRgb(128, 128, 128));
  const Rect banner = w.window->groupFrameRects[5];
  EXPECT_EQ(image.pixel(banner.left + 2, banner.top + 2), qRgb(0, 191, 255));  // Stand by
  EXPECT_EQ(image.pixel(banner.left, banner.top + 2), qRgb(128, 128, 128));
  const Rect device = w.window->groupFrameRects[0];
  EXPECT_EQ(image.pixel(device.left, (device.top + device.bottom) / 2), qRgb(128, 128, 128));
  // No cursor before a recording exists.
  EXPECT_NE(image.pixel(g.plotRect.left, g.gridYPositive[0] + 3), kRed);
  EXPECT_NE(image.pixel(g.plotRect.left, g.markerBandRect.top + 5), kRed);

  // The paint handler puts that image on the screen.
  w.window->show();
  const QImage screen = w.window->grab().toImage();
  EXPECT_EQ(screen.pixel(x, g.gridYPositive[0] + 3), image.pixel(x, g.gridYPositive[0] + 3));
  EXPECT_EQ(screen.pixel(x, g.gridYPositive[5]), qRgb(168, 168, 168));
}

}  // namespace
}  // namespace ktv
