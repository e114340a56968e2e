/*
 * Checks the main window as start-up leaves it, then how it reacts to state changes, closing,
 * Enter and a device search, along with its layout, texts and title. A test builds a window on a
 * simulated driver, clicks a control or writes runState directly, and reads the result from the
 * widgets or from the messages the scripted dialogs recorded. Writing runState changes no widget
 * by itself: SetControlsEnabled or ShowAcquisitionInfo has to be called afterwards. Enabled
 * controls are compared as whole maps, so a control that changes unexpectedly is noticed too.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QTest>
#include <clocale>
#include <map>

#include "acquisition/CountStepper.h"
#include "app/CAboutDlg.h"
#include "tests/app/WindowFixture.h"
#include "ui_CAboutDlg.h"
#include "view/DialogLayout.h"

namespace ktv {
namespace {

using test::Window;

// The enabled state of 16 controls under short names. The names must be the same as in States,
// since the two maps are compared whole.
std::map<std::string, bool> EnabledStates(Ui::CtestDlg& ui) {
  return {{"serial", ui.serialList->isEnabled()},    {"search", ui.searchButton->isEnabled()},
          {"clock", ui.clockList->isEnabled()},      {"count", ui.countEdit->isEnabled()},
          {"stepper", ui.countStepper->isEnabled()}, {"start", ui.startButton->isEnabled()},
          {"stop", ui.stopButton->isEnabled()},      {"box", ui.triggerBox->isEnabled()},
          {"trigger", ui.triggerList->isEnabled()},  {"threshold", ui.thresholdEdit->isEnabled()},
          {"open", ui.openButton->isEnabled()},      {"save", ui.saveButton->isEnabled()},
          {"csv", ui.csvSaveButton->isEnabled()},    {"normal", ui.zoomNormalButton->isEnabled()},
          {"in", ui.zoomInButton->isEnabled()},      {"out", ui.zoomOutButton->isEnabled()}};
}

// The expected counterpart of EnabledStates: every control starts as disabled and the named ones
// are switched on, so States({}) means that nothing is enabled. A misspelt name adds a 17th entry
// and makes the comparison fail instead of passing unnoticed.
std::map<std::string, bool> States(std::initializer_list<const char*> enabled) {
  std::map<std::string, bool> states;
  for (const char* name : {"serial", "search", "clock", "count", "stepper", "start", "stop", "box",
                           "trigger", "threshold", "open", "save", "csv", "normal", "in", "out"}) {
    states[name] = false;
  }
  for (const char* name : enabled) {
    states[name] = true;
  }
  return states;
}

// Idle with nothing recorded: Stop has no run to end, saving and zooming have no data, and the
// trigger list and threshold wait for the trigger box to be checked.
const auto kIdleWithoutData =
    States({"serial", "search", "clock", "count", "stepper", "start", "box", "open"});

TEST(WindowStartup, SettingsAndControlsStartFromTheDefaults) {
  Window w;
  CtestDlg& dlg = *w.window;
  EXPECT_FALSE(dlg.runState.settings.hasData);
  EXPECT_EQ(dlg.runState.settings.clockDivider, 1);
  EXPECT_EQ(dlg.runState.settings.sampleCount, 10000);
  EXPECT_EQ(dlg.runState.settings.triggerMode, 0);
  EXPECT_EQ(dlg.runState.settings.triggerThreshold, 0.0);
  EXPECT_FALSE(dlg.runState.running);
  EXPECT_EQ(dlg.runState.deviceHandle, nullptr);
  EXPECT_EQ(w.ui().serialList->count(), 0);
  EXPECT_EQ(w.ui().serialList->currentIndex(), -1);
  // The default 10000 samples at the first clock, 50 kHz, take 10000 / 50000 = 0.2 s.
  EXPECT_EQ(w.ui().totalTimeEdit->text(), "200 mS");
  EXPECT_EQ(w.ui().thresholdEdit->text(), "0.00000");
  EXPECT_EQ(dlg.QDialog::windowTitle(), "KTV58 Viewer v2.0");
  // The window is not shown yet, so isVisible() would be false for any child. isVisibleTo tells
  // whether the bar would appear together with the window.
  EXPECT_FALSE(w.ui().progressBar->isVisibleTo(&dlg));
  for (QLabel* readout : {w.ui().dcReadout, w.ui().acReadout, w.ui().maxReadout, w.ui().minReadout,
                          w.ui().peakReadout, w.ui().timeReadout, w.ui().voltageReadout}) {
    EXPECT_TRUE(readout->text().isEmpty()) << readout->objectName().toStdString();
  }
  EXPECT_EQ(EnabledStates(w.ui()), kIdleWithoutData);
  EXPECT_TRUE(w.dialogs.messages.empty());
  EXPECT_TRUE(dlg.CloseAllowed());
}

// With driverPresent false the fixture hands the window a non-empty driver message, which start-up
// has to report. Its cause, "not loaded", is the text the fixture passes in.
TEST(WindowStartup, MissingDriverLibraryIsReportedBeforeTheWindowShowsAndDisablesAll) {
  Window w("", false);
  ASSERT_EQ(w.dialogs.messages.size(), 1u);
  EXPECT_EQ(
      w.dialogs.messages[0].text,
      "KTV-58がインストールできていません\nthe USB driver library cannot be loaded: not loaded");
  EXPECT_EQ(w.dialogs.messages[0].caption, "KTV58 Viewer");
  EXPECT_EQ(w.dialogs.messages[0].icon, MessageIcon::Error);
  // The box came up while the window was still hidden, that is during OnInitDialog.
  EXPECT_FALSE(w.dialogs.messages[0].ownerVisible);
  EXPECT_EQ(EnabledStates(w.ui()), States({}));
  // Only closing still works.
  w.window->show();
  EXPECT_TRUE(w.window->close());
}

TEST(WindowStartup, ControlStatesFollowBusyDataAndZoom) {
  Window w;
  CtestDlg& dlg = *w.window;
  dlg.SetControlsEnabled(false);
  EXPECT_EQ(EnabledStates(w.ui()), States({}));
  // The flag is what tells a run from other busy times: without it the same call disables Stop as
  // well, with it Stop alone stays enabled.
  dlg.runState.running = true;
  dlg.SetControlsEnabled(false);
  EXPECT_EQ(EnabledStates(w.ui()), States({"stop"}));
  dlg.runState.running = false;

  std::vector<double> values(1000, 0.5);
  w.Record(values);
  // "out" stays off, since a fresh recording is not zoomed in. Record itself calls
  // SetControlsEnabled(true), so no further call is needed here.
  auto withData = kIdleWithoutData;
  for (const char* name : {"save", "csv", "normal", "in"}) {
    withData[name] = true;
  }
  EXPECT_EQ(EnabledStates(w.ui()), withData);

  // Too short to zoom: only "Normal" of the zoom buttons.
  w.Record(
      std::vector<double>(static_cast<std::size_t>(dlg.runState.geometry.columnCount() / 8), 0.5));
  withData["in"] = false;
  EXPECT_EQ(EnabledStates(w.ui()), withData);

  // Edge-Off with the box checked keeps the threshold edit disabled.
  w.ui().triggerBox->setChecked(true);
  // Entry 5 is Edge-Off, which needs no voltage.
  w.ui().triggerList->setCurrentIndex(5);
  dlg.SetControlsEnabled(true);
  EXPECT_TRUE(w.ui().triggerList->isEnabled());
  EXPECT_FALSE(w.ui().thresholdEdit->isEnabled());
  // With the box still checked and no entry selected the edit comes back, so it was the Edge-Off
  // entry that disabled it and not the box.
  w.ui().triggerList->setCurrentIndex(-1);
  dlg.SetControlsEnabled(true);
  EXPECT_TRUE(w.ui().thresholdEdit->isEnabled());
}

TEST(WindowStartup, ClosingIsRefusedWhileBusyByEveryPath) {
  Window w;
  CtestDlg& dlg = *w.window;
  dlg.show();
  // Disabling the controls is enough to mark the window busy; runState.running stays false in this
  // test.
  dlg.SetControlsEnabled(false);
  EXPECT_FALSE(dlg.close());
  dlg.reject();
  QTest::keyClick(&dlg, Qt::Key_Escape);
  EXPECT_TRUE(dlg.isVisible());
  dlg.SetControlsEnabled(true);
  // The same key closes the idle window, which shows that the refusals above came from the busy
  // state and not from a key that went nowhere. Nothing was recorded, so no save question comes
  // up.
  QTest::keyClick(&dlg, Qt::Key_Escape);
  EXPECT_FALSE(dlg.isVisible());
}

TEST(WindowStartup, EnterNeverPressesAButtonOrClosesTheWindow) {
  Window w;
  CtestDlg& dlg = *w.window;
  dlg.show();
  int clicks = 0;
  QObject::connect(w.ui().openButton, &QPushButton::clicked, [&] { ++clicks; });
  // The list type is spelled out because the elements are pointers to different widget classes,
  // from which no common type can be deduced.
  for (QWidget* target : std::initializer_list<QWidget*>{w.ui().countEdit, w.ui().thresholdEdit,
                                                         w.ui().openButton, &dlg}) {
    // Qt reports the main Enter key as Key_Return and the keypad's as Key_Enter, so both are
    // tried.
    QTest::keyClick(target, Qt::Key_Return);
    QTest::keyClick(target, Qt::Key_Enter);
  }
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_EQ(clicks, 0);
  EXPECT_TRUE(w.dialogs.files.empty());
  EXPECT_EQ(w.ui().countEdit->text(), "10000");
}

TEST(WindowStartup, TooltipsAndTexts) {
  Window w;
  EXPECT_EQ(w.ui().countEdit->toolTip(), QString::fromUtf8("1～1000000"));
  const std::pair<QWidget*, const char*> tips[] = {{w.ui().searchButton, "Device Search"},
                                                   {w.ui().startButton, "Start"},
                                                   {w.ui().stopButton, "Stop"},
                                                   {w.ui().zoomNormalButton, "Zoom Normal"},
                                                   {w.ui().zoomInButton, "Zoom In"},
                                                   {w.ui().zoomOutButton, "Zoom Out"},
                                                   {w.ui().openButton, "File Open"},
                                                   {w.ui().saveButton, "File Save"},
                                                   {w.ui().csvSaveButton, "CSV-File Save"}};
  for (const auto& [widget, tip] : tips) {
    EXPECT_EQ(widget->toolTip().toStdString(), tip);
    // The cast is unchecked, so a row added to the table above must hold a QPushButton.
    auto* button = static_cast<QPushButton*>(widget);
    EXPECT_FALSE(button->icon().isNull()) << tip;
    // Qt makes push buttons in a dialog autoDefault unless told otherwise, and such a button is
    // pressed by Enter. EnterNeverPressesAButtonOrClosesTheWindow depends on both properties being
    // off.
    EXPECT_FALSE(button->autoDefault() || button->isDefault()) << tip;
  }
  EXPECT_EQ(w.ui().label2->text(), "Settings & Acquisition");
  EXPECT_EQ(w.ui().triggerBox->text(), "Trigger  ");

  CAboutDlg about(w.window->mainIcon);
  EXPECT_EQ(about.windowTitle(), QString::fromUtf8("バージョン情報"));
  EXPECT_EQ(about.Controls().textLabel->text(), "KTV58 Viewer Version 2.0");
  EXPECT_FALSE(about.Controls().iconLabel->pixmap().isNull());
}

// The layout file against the dialog-unit table; drop-down lists keep the
// edits' 14-unit height closed, their table height is the dropped list's.
TEST(WindowLayout, LayoutFileMatchesTheDialogUnitTable) {
  // A bare dialog filled by setupUi, so the geometry compared is that of the layout file, before
  // any start-up code of CtestDlg can move a widget.
  QDialog dialog;
  Ui::CtestDlg ui;
  ui.setupUi(&dialog);
  const std::map<int32_t, QWidget*> widgets = {
      {1011, ui.searchButton},     {1002, ui.serialList},     {1018, ui.clockList},
      {1001, ui.countEdit},        {1014, ui.countStepper},   {1020, ui.totalTimeEdit},
      {1019, ui.triggerBox},       {1006, ui.triggerList},    {1010, ui.thresholdEdit},
      {1004, ui.startButton},      {1005, ui.stopButton},     {1031, ui.bannerFrame},
      {1013, ui.zoomNormalButton}, {1015, ui.zoomInButton},   {1017, ui.zoomOutButton},
      {1029, ui.timeReadout},      {1033, ui.voltageReadout}, {1024, ui.dcReadout},
      {1025, ui.acReadout},        {1026, ui.maxReadout},     {1027, ui.minReadout},
      {1028, ui.peakReadout},      {1009, ui.openButton},     {1000, ui.saveButton},
      {1012, ui.csvSaveButton},    {1003, ui.plotFrame},      {1016, ui.progressBar},
      {1021, ui.deviceFrame},      {1022, ui.settingsFrame},  {1023, ui.summaryFrame},
      {1030, ui.fileFrame},        {1032, ui.cursorFrame}};
  // Together with at() below this checks both directions: an id without a widget throws, and a
  // widget without a table entry makes the sizes differ.
  ASSERT_EQ(widgets.size(), kMainDialogControls.size());
  for (const DialogControl& control : kMainDialogControls) {
    const QRect r = widgets.at(control.id)->geometry();
    // These ids are the serial, clock and trigger lists.
    const bool dropDown = control.id == 1002 || control.id == 1018 || control.id == 1006;
    EXPECT_EQ(r, QRect(DluToPixels(control.x), DluToPixels(control.y), DluToPixels(control.width),
                       DluToPixels(dropDown ? 14 : control.height)))
        << control.id;
  }
  EXPECT_EQ(dialog.size(), QSize(DluToPixels(kClientWidthDlu), DluToPixels(kClientHeightDlu)));
  // The line above would still hold if DluToPixels and the layout file were off by the same scale;
  // the fixed pixel size would not.
  EXPECT_EQ(dialog.size(), QSize(1006, 597));
  for (QWidget* frame : {ui.plotFrame, ui.deviceFrame, ui.settingsFrame, ui.summaryFrame,
                         ui.fileFrame, ui.cursorFrame, ui.bannerFrame}) {
    // isHidden() is false for an ordinary child of a dialog that was not shown, so this proves
    // that the layout file hides these frames itself.
    EXPECT_TRUE(frame->isHidden());
  }
}

TEST(WindowLayout, StepperSitsAtTheCountEditsRightEnd) {
  Window w;
  const QRect edit = w.ui().countEdit->geometry();
  const QRect stepper = w.ui().countStepper->geometry();
  EXPECT_EQ(edit.left(), DluToPixels(12));
  // QRect::right() is the last pixel inside, hence the + 1. Position and width are converted
  // separately, as in the layout test, because rounding 12 + 54 units in one go could give another
  // pixel.
  EXPECT_EQ(stepper.right() + 1, DluToPixels(12) + DluToPixels(54));
  EXPECT_EQ(edit.right() + 1, stepper.left());
}

TEST(WindowSearch, ListsTheInstrumentsAndSelectsTheLast) {
  // The third device has another description, so the search must leave it out and list two.
  Window w("serial=1234;serial=5678;description=Other,serial=99");
  w.ui().searchButton->click();
  ASSERT_EQ(w.ui().serialList->count(), 2);
  EXPECT_EQ(w.ui().serialList->itemText(0), "1234");
  EXPECT_EQ(w.ui().serialList->itemText(1), "5678");
  EXPECT_EQ(w.ui().serialList->currentIndex(), 1);
  // serialNumbers runs parallel to the list: entry i holds the number shown as item i.
  EXPECT_EQ(w.window->runState.serialNumbers[0], 1234);
  EXPECT_EQ(w.window->runState.serialNumbers[1], 5678);
  EXPECT_TRUE(w.dialogs.messages.empty());
  EXPECT_EQ(EnabledStates(w.ui()), kIdleWithoutData);
}

TEST(WindowSearch, NothingAttachedEmptiesTheListSilently) {
  Window w("none");
  // Put in by hand so that there is something for the search to remove.
  w.ui().serialList->addItem("1");
  w.window->OnSearch();
  EXPECT_EQ(w.ui().serialList->count(), 0);
  EXPECT_TRUE(w.dialogs.messages.empty());
}

TEST(WindowSearch, AnInstrumentThatCannotBeOpenedIsNamedWithTheFix) {
  Window w("serial=1234;serial=77,open=denied");
  w.window->OnSearch();
  // The instrument that opens is still listed and selected, although the other one brings up a
  // message.
  ASSERT_EQ(w.ui().serialList->count(), 1);
  EXPECT_EQ(w.ui().serialList->currentIndex(), 0);
  ASSERT_EQ(w.dialogs.messages.size(), 1u);
  EXPECT_EQ(w.dialogs.messages[0].text,
            "デバイスをオープンできません\nKTV-58 77 (simulated) cannot be opened: no permission "
            "for its device node; fix: install the udev rule (sudo make install), then re-plug "
            "the instrument");
  EXPECT_EQ(w.dialogs.messages[0].caption, "KTV58 Viewer");
  EXPECT_EQ(EnabledStates(w.ui()), kIdleWithoutData);
}

// An instrument the failed listing saw but could not open keeps its line, below the
// failure's own two.
TEST(WindowSearch, UnreadableSerialKeepsTheItemsBeforeItUnselected) {
  const std::string unreadable =
      "デバイスが見つかりません\nlisting the instruments: the serial number '0' of a KTV-58 "
      "cannot be read as a number";
  // Both listings stop at the serial 0, after 007 was read. In the first case 12 is neither listed
  // nor mentioned; in the second 77 adds its line to the message because it could not be opened.
  const struct {
    const char* setup;
    std::string message;
  } cases[] = {
      {"serial=007;serial=0;serial=12", unreadable},
      {"serial=007;serial=0;serial=77,open=denied",
       unreadable +
           "\nKTV-58 77 (simulated) cannot be opened: no permission for its device node; fix: "
           "install the udev rule (sudo make install), then re-plug the instrument"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setup);
    Window w(c.setup);
    w.window->OnSearch();
    ASSERT_EQ(w.ui().serialList->count(), 1);
    // The serial is kept as a number, so the leading zeros of 007 are gone.
    EXPECT_EQ(w.ui().serialList->itemText(0), "7");
    // A listing that succeeds selects its last item; one that fails leaves the selection empty.
    EXPECT_EQ(w.ui().serialList->currentIndex(), -1);
    ASSERT_EQ(w.dialogs.messages.size(), 1u);
    EXPECT_EQ(w.dialogs.messages[0].text, c.message);
    EXPECT_EQ(w.dialogs.messages[0].caption, "KTV58 Viewer");
    EXPECT_EQ(w.dialogs.messages[0].icon, MessageIcon::None);
  }
}

TEST(WindowTitle, InformationLineIsByteExactUnderAnyLocale) {
  // A German locale writes a decimal comma, so a title with "1.50000V" shows that the number does
  // not follow the locale. If the locale is not installed, setlocale returns null and changes
  // nothing, and the titles are checked all the same.
  const char* previous = std::setlocale(LC_ALL, "de_DE.UTF-8");
  const std::string saved = previous != nullptr ? previous : "C";
  Window w;
  CtestDlg& dlg = *w.window;
  // A non-zero mode is the trigger entry's index plus one, so Edge-Off is index 5 and mode 6. Mode
  // 0 means no trigger: the second case selects entry 0 and sets 3.0 V, yet the title has to say
  // "None" without a voltage.
  struct Case {
    int clockIndex;
    int32_t count;
    uint8_t mode;
    int triggerIndex;
    double threshold;
    const char* path;
    const char* title;
  } const cases[] = {
      {2, 5000, 1, 0, 1.5, "",
       "KTV58 Viewer v2.0 [ Sampling: 10kHz, 5000  Trigger: Level-H, 1.50000V ]"},
      {0, 10000, 0, 0, 3.0, "/data/run1.zdw",
       "KTV58 Viewer v2.0 - /data/run1.zdw [ Sampling: 50kHz, 10000  Trigger: None ]"},
      {15, 1000, 2, 1, -0.25, "",
       "KTV58 Viewer v2.0 [ Sampling: Edge-On, 1000  Trigger: Level-L, -0.25000V ]"},
      {5, 2000, 6, 5, 0.0, "",
       "KTV58 Viewer v2.0 [ Sampling: 1kHz, 2000  Trigger: Edge-Off, 0.00000V ]"},
  };
  for (const Case& c : cases) {
    w.ui().clockList->setCurrentIndex(c.clockIndex);
    w.ui().triggerList->setCurrentIndex(c.triggerIndex);
    dlg.runState.settings.sampleCount = c.count;
    dlg.runState.settings.triggerMode = c.mode;
    dlg.runState.settings.triggerThreshold = c.threshold;
    dlg.loadedFilePath = c.path;
    // The title is put together in this call, so the lists, settings and path have to be set
    // first. An empty path leaves out the " - path" part.
    dlg.ShowAcquisitionInfo();
    EXPECT_EQ(dlg.QDialog::windowTitle().toStdString(), c.title);
  }
  // Clears the loaded path along with the title; otherwise the next information line would name
  // the old file again.
  dlg.RestoreWindowTitle();
  EXPECT_EQ(dlg.QDialog::windowTitle(), "KTV58 Viewer v2.0");
  EXPECT_TRUE(dlg.loadedFilePath.empty());
  std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace
}  // namespace ktv
