/*
 * Checks that pressing a shortcut key in the window has the same effect as clicking its button,
 * and that a key does nothing while its button is disabled. Keys are sent to the window itself, so
 * they reach a command through the window's shortcut actions and not through a focused button. The
 * outcome is then read from the run state, the recorded dialog requests, the focus, the tooltip or
 * the clipboard. Key presses need an active window, so the fixture shows and activates its window
 * before a test body runs.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>

#include "tests/app/WindowFixture.h"
#include "view/render/PlotStyle.h"

namespace ktv {
namespace {

using test::Window;

// A key and the modifiers held with it, in the order QTest::keyClick takes them.
struct Key {
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
};

// If activation fails in SetUp, the fatal assertion keeps the test body from running. Called from
// a test body, Activate returns early but the body goes on.
class WindowShortcuts : public ::testing::Test {
 protected:
  void SetUp() override { Activate(w); }
  static void Activate(Window& window) { ASSERT_TRUE(window.ShowActive()); }
  static void Press(Window& window, Key key) {
    QTest::keyClick(window.window.get(), key.key, key.modifiers);
  }
  // The button of each shortcut, in the window's table order.
  static std::vector<QPushButton*> Buttons(Window& window) {
    // The order matters: ActionsFollowTheirButtonsInEveryState pairs this list with
    // ShortcutActions() by index.
    Ui::CtestDlg& ui = window.ui();
    return {ui.openButton,   ui.saveButton,    ui.csvSaveButton,    ui.startButton, ui.stopButton,
            ui.zoomInButton, ui.zoomOutButton, ui.zoomNormalButton, ui.searchButton};
  }
  // Asks the window for its own focus widget and not the application for the global one, so an
  // inactive window gives an answer too. The twin comparison depends on that.
  static std::string FocusName(Window& window) {
    QWidget* focus = window.window->focusWidget();
    return focus ? focus->objectName().toStdString() : "";
  }

  Window w;
};

// Each key against a click of its button on a twin window: the same zoom,
// image, readouts, list and focus.
TEST_F(WindowShortcuts, ZoomAndSearchKeysDoWhatTheirButtonsDo) {
  Window twin("serial=1234;serial=5678");
  Window keyed("serial=1234;serial=5678");
  // The twin stays inactive: it is driven by click(), which needs no active window.
  Activate(keyed);
  std::vector<double> values(1000);
  for (std::size_t i = 0; i < values.size(); ++i) {
    // A ramp from 0.0 to 9.6 that repeats every 97 samples, so a different zoom or view start
    // gives a different picture.
    values[i] = static_cast<double>(i % 97) / 10.0;
  }
  twin.Record(values);
  keyed.Record(values);
  // The image and the time readout are compared, so both windows need the same cursor.
  twin.window->runState.cursor.cursorSample = keyed.window->runState.cursor.cursorSample = 700;

  // The steps build on one another: two zooms in give Ctrl+- something to undo, and the further
  // zoom in leaves Ctrl+0 a level to reset.
  const struct {
    const char* name;
    Key key;
    QPushButton* Ui::CtestDlg::*button;
  } steps[] = {
      {"Ctrl++", {Qt::Key_Plus, Qt::ControlModifier}, &Ui::CtestDlg::zoomInButton},
      {"Ctrl+=", {Qt::Key_Equal, Qt::ControlModifier}, &Ui::CtestDlg::zoomInButton},
      {"Ctrl+-", {Qt::Key_Minus, Qt::ControlModifier}, &Ui::CtestDlg::zoomOutButton},
      {"Ctrl++ again", {Qt::Key_Plus, Qt::ControlModifier}, &Ui::CtestDlg::zoomInButton},
      {"Ctrl+0", {Qt::Key_0, Qt::ControlModifier}, &Ui::CtestDlg::zoomNormalButton},
      {"Ctrl+F", {Qt::Key_F, Qt::ControlModifier}, &Ui::CtestDlg::searchButton},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    (twin.ui().*step.button)->click();
    Press(keyed, step.key);
    EXPECT_EQ(keyed.window->runState.zoom.zoomLevel, twin.window->runState.zoom.zoomLevel);
    EXPECT_EQ(keyed.window->runState.zoom.viewStart, twin.window->runState.zoom.viewStart);
    EXPECT_EQ(keyed.window->SnapshotImage(), twin.window->SnapshotImage());
    EXPECT_EQ(keyed.ui().timeReadout->text(), twin.ui().timeReadout->text());
    EXPECT_EQ(keyed.ui().serialList->count(), twin.ui().serialList->count());
    EXPECT_EQ(FocusName(keyed), FocusName(twin));
    // click() does not move the focus by itself, so this holds because the command gives it to the
    // button.
    EXPECT_EQ(FocusName(keyed), (keyed.ui().*step.button)->objectName().toStdString());
  }
  // Absolute values, since two windows that both ignored a step would still agree. The two serials
  // come from the string that the windows were built with.
  EXPECT_EQ(keyed.window->runState.zoom.zoomLevel, 0u);
  EXPECT_EQ(keyed.ui().serialList->count(), 2);
}

TEST_F(WindowShortcuts, FileKeysAskTheirDialogsOnlyWhereTheButtonIsEnabled) {
  Press(w, {Qt::Key_S, Qt::ControlModifier});  // no recording: Save is disabled
  Press(w, {Qt::Key_O, Qt::ControlModifier});
  // One request after two keys: the disabled Ctrl+S asked for nothing, and the one entry is
  // Open's.
  ASSERT_EQ(w.dialogs.files.size(), 1u);
  EXPECT_EQ(w.dialogs.files[0].request.kind, FileDialogRequest::Kind::Open);
  EXPECT_EQ(FocusName(w), "openButton");

  w.Record({1.0, 2.0});
  Press(w, {Qt::Key_S, Qt::ControlModifier});
  ASSERT_EQ(w.dialogs.files.size(), 2u);
  EXPECT_EQ(w.dialogs.files[1].request.kind, FileDialogRequest::Kind::Save);
  EXPECT_EQ(w.dialogs.files[1].request.filter, "ZDWファイル (*.zdw)");

  // Busy: every key is dead, and its action says so.
  w.window->SetControlsEnabled(false);
  for (Key key : {Key{Qt::Key_O, Qt::ControlModifier}, Key{Qt::Key_S, Qt::ControlModifier},
                  Key{Qt::Key_F, Qt::ControlModifier}, Key{Qt::Key_F5, Qt::NoModifier}}) {
    Press(w, key);
  }
  // No third dialog accounts for Ctrl+O and Ctrl+S, the run flag for F5, and the empty serial list
  // for Ctrl+F.
  EXPECT_EQ(w.dialogs.files.size(), 2u);
  EXPECT_FALSE(w.window->runState.running);
  EXPECT_EQ(w.ui().serialList->count(), 0);
}

TEST_F(WindowShortcuts, ActionsFollowTheirButtonsInEveryState) {
  // Compares by index, so the sizes are asserted first. That assertion leaves the lambda alone,
  // and the later states are still checked.
  const auto expectInStep = [&](const char* state) {
    const std::vector<QPushButton*> buttons = Buttons(w);
    const QList<QAction*>& actions = w.window->ShortcutActions();
    ASSERT_EQ(actions.size(), static_cast<qsizetype>(buttons.size()));
    for (std::size_t i = 0; i < buttons.size(); ++i) {
      EXPECT_EQ(actions[static_cast<qsizetype>(i)]->isEnabled(), buttons[i]->isEnabled())
          << state << " " << buttons[i]->objectName().toStdString();
    }
  };
  expectInStep("idle without data");
  w.Record(std::vector<double>(1000, 1.0));
  expectInStep("idle with data");
  w.window->SetControlsEnabled(false);
  expectInStep("busy");
  // The flag is set by hand and no run is started. It changes before SetControlsEnabled is called,
  // so the call works with the new state.
  w.window->runState.running = true;
  w.window->SetControlsEnabled(false);
  expectInStep("running");
  w.window->runState.running = false;
  w.window->SetControlsEnabled(true);
  expectInStep("idle again");
}

TEST_F(WindowShortcuts, TooltipsShowTheKeyAndKeepTheirText) {
  const struct {
    QPushButton* button;
    const char* shown;
    const char* text;
  } tips[] = {{w.ui().openButton, "File Open (Ctrl+O)", "File Open"},
              {w.ui().startButton, "Start (F5)", "Start"},
              {w.ui().stopButton, "Stop (Shift+F5)", "Stop"},
              {w.ui().zoomInButton, "Zoom In (Ctrl++)", "Zoom In"},
              {w.ui().zoomOutButton, "Zoom Out (Ctrl+-)", "Zoom Out"},
              {w.ui().zoomNormalButton, "Zoom Normal (Ctrl+0)", "Zoom Normal"},
              {w.ui().searchButton, "Device Search (Ctrl+F)", "Device Search"},
              {w.ui().csvSaveButton, "CSV-File Save (Ctrl+E)", "CSV-File Save"}};
  for (const auto& tip : tips) {
    const QPoint inside(3, 3);
    // The event carries the position twice, in the button's coordinates and on the screen. A
    // disabled button such as Stop gets it as well.
    QHelpEvent event(QEvent::ToolTip, inside, tip.button->mapToGlobal(inside));
    QApplication::sendEvent(tip.button, &event);
    // The shown text has the key appended, while the toolTip property stays plain. The expected
    // texts all differ, so a tip left from the previous button cannot pass.
    EXPECT_EQ(QToolTip::text().toStdString(), tip.shown);
    EXPECT_EQ(tip.button->toolTip().toStdString(), tip.text);
    QToolTip::hideText();
  }
}

// Ctrl+C copies the plot as it is on screen, frame, labels, trace and cursor, without the
// panels around it: no group frame and no banner.
TEST_F(WindowShortcuts, CtrlCCopiesThePlotPictureButAnEditKeepsItsOwnCopy) {
  w.Record({1.0, -2.0, 3.0});
  QGuiApplication::clipboard()->clear();
  Press(w, {Qt::Key_C, Qt::ControlModifier});
  // QImage's comparison also looks at the format, so the clipboard's image is brought to RGB32
  // before it is compared.
  const QImage copied = QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(copied.isNull());
  const QImage whole = w.window->SnapshotImage();
  const PlotGeometry& g = w.window->runState.geometry;
  const Rect& settings = w.window->groupFrameRects[1];
  const Rect& summary = w.window->groupFrameRects[2];
  // The copy spans the columns strictly between the two frames: with settings.right 200 and
  // summary.left 800 these are 201 to 799, 599 wide. Its rows run from 0 to lowerLabelBand.bottom
  // + 2.
  EXPECT_EQ(copied.size(), QSize(summary.left - settings.right - 1, g.lowerLabelBand.bottom + 3));
  EXPECT_EQ(copied, whole.copy(settings.right + 1, 0, copied.width(), copied.height()));
  for (const QRgb banner : {kBannerStandBy, kBannerAcquiring, kBannerWaiting}) {
    for (int y = 0; y < copied.height(); ++y) {
      for (int x = 0; x < copied.width(); ++x) {
        // Fatal, so a banner in the copy gives one failure and not one for each pixel.
        ASSERT_NE(copied.pixel(x, y), banner) << x << "," << y;
      }
    }
  }
  // Column 0 of the copy is window column settings.right + 1, hence the subtraction.
  EXPECT_EQ(copied.pixel(g.plotRect.left - settings.right - 1, g.plotRect.top + 3), kCursorRed)
      << "the cursor at sample 0";

  // Cleared again, so the image check at the end shows that the edit's copy did not also copy the
  // plot.
  QGuiApplication::clipboard()->clear();
  w.ui().countEdit->setFocus();
  w.ui().countEdit->selectAll();
  QTest::keyClick(w.ui().countEdit, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), w.ui().countEdit->text());
  EXPECT_EQ(w.ui().countEdit->text(), "10000");
  EXPECT_TRUE(QGuiApplication::clipboard()->image().isNull());
}

}  // namespace
}  // namespace ktv
