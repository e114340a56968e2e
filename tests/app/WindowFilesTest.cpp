/*
 * Tests saving and opening recordings through the window's Open and Save handlers, with scripted
 * dialog answers in place of a user. A test puts a recording into the window or writes a file,
 * queues the paths to be chosen, calls the handler, and compares run state, panel texts, title and
 * messages. Answers must be queued before the handler runs, because it asks for the path during
 * the call. Failed and cancelled operations are held to the same rule: the recording in memory
 * stays as it was.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

#include "files/WaveformFile.h"
#include "tests/app/WindowFixture.h"

namespace ktv {
namespace {

using test::Window;

// Root may write into any folder: a refusal shows only for an ordinary user,
// so while this lives the process acts as "nobody" when it runs as root.
class OrdinaryUser {
 public:
  // Only the effective user id changes, so the process keeps the right to return to root in the
  // destructor. The checks are EXPECT because fatal assertions cannot be used in constructors or
  // destructors.
  OrdinaryUser() : wasRoot_(::geteuid() == 0) {
    if (wasRoot_) {
      EXPECT_EQ(::seteuid(65534), 0);
    }
  }
  ~OrdinaryUser() {
    if (wasRoot_) {
      EXPECT_EQ(::seteuid(0), 0);
    }
  }
  // A copy would switch back to root when it is destroyed, while the original still relies on
  // being an ordinary user.
  OrdinaryUser(const OrdinaryUser&) = delete;
  OrdinaryUser& operator=(const OrdinaryUser&) = delete;

 private:
  // Remembered from before the switch: afterwards the effective id no longer tells whether there
  // is anything to restore.
  bool wasRoot_;
};

class WindowFiles : public ::testing::Test {
 protected:
  std::string PathOf(const char* name) const { return dir.filePath(name).toStdString(); }

  // A recording at 10 kHz of three samples with a Level-H trigger at 1.5 V.
  void RecordSomething() {
    w.Record({0.0, 2.0, -1.0}, 5);
    w.window->runState.settings.triggerMode = 1;
    w.window->runState.settings.triggerThreshold = 1.5;
  }

  std::string Title() { return w.window->QDialog::windowTitle().toStdString(); }

  // Declared before the window, so it is destroyed after it and the folder exists for as long as
  // the window does.
  QTemporaryDir dir;
  Window w;
};

TEST_F(WindowFiles, SaveThenOpenRestoresTheRecordingAndNamesTheFile) {
  RecordSomething();
  // No extension is given, so the file found below as run1.zdw shows that Save adds it.
  w.dialogs.answers = {PathOf("run1")};
  w.window->OnSave();
  ASSERT_TRUE(w.dialogs.messages.empty());
  ASSERT_EQ(w.dialogs.files.size(), 1u);
  EXPECT_EQ(w.dialogs.files[0].request.kind, FileDialogRequest::Kind::Save);
  EXPECT_EQ(w.dialogs.files[0].request.filter, "ZDWファイル (*.zdw)");
  EXPECT_TRUE(std::filesystem::exists(PathOf("run1.zdw")));  // default extension
  EXPECT_EQ(Title(), "KTV58 Viewer v2.0");                   // Save leaves the title

  // A second window, so the values checked below can come only from the file and not from the
  // recording still held by the first.
  Window other;
  other.dialogs.answers = {PathOf("run1.zdw")};
  other.window->OnOpen();
  CtestDlg& dlg = *other.window;
  ASSERT_TRUE(other.dialogs.messages.empty());
  EXPECT_EQ(other.dialogs.files[0].request.kind, FileDialogRequest::Kind::Open);
  EXPECT_TRUE(dlg.runState.settings.hasData);
  EXPECT_EQ(dlg.runState.settings.clockDivider, 5);
  EXPECT_EQ(dlg.runState.settings.sampleCount, 3);
  EXPECT_EQ(dlg.runState.samples[1], 2.0);
  EXPECT_EQ(dlg.loadedFilePath, PathOf("run1.zdw"));
  EXPECT_EQ(dlg.QDialog::windowTitle().toStdString(),
            "KTV58 Viewer v2.0 - " + PathOf("run1.zdw") +
                " [ Sampling: 10kHz, 3  Trigger: Level-H, 1.50000V ]");
  EXPECT_EQ(other.ui().clockList->currentText(), "10kHz");
  EXPECT_EQ(other.ui().countEdit->text(), "3");
  // Three samples of 100 us each, from divider 5 x 20 us.
  EXPECT_EQ(other.ui().totalTimeEdit->text(), "300 uS");
  EXPECT_TRUE(other.ui().triggerBox->isChecked());
  EXPECT_EQ(other.ui().thresholdEdit->text(), "1.50000");
  EXPECT_EQ(other.ui().dcReadout->text(), "0.33333 V");
  // Highest minus lowest sample: 2.0 - (-1.0) = 3.0.
  EXPECT_EQ(other.ui().peakReadout->text(), "3.00000 V");
  EXPECT_EQ(other.ui().voltageReadout->text(), "0.00000 V");
  EXPECT_FALSE(other.ui().timeReadout->text().isEmpty());
  EXPECT_TRUE(other.ui().saveButton->isEnabled());
  EXPECT_TRUE(other.ui().csvSaveButton->isEnabled());
}

TEST_F(WindowFiles, CancelChangesNothingAndShowsNothing) {
  RecordSomething();
  w.window->show();
  // Qt reports a focus widget only for the active window, so the focus checks need this.
  QApplication::setActiveWindow(w.window.get());
  w.dialogs.answers = {std::nullopt, std::nullopt};
  w.window->OnSave();
  EXPECT_EQ(QApplication::focusWidget(), w.ui().saveButton);
  w.window->OnOpen();
  EXPECT_EQ(QApplication::focusWidget(), w.ui().openButton);
  EXPECT_TRUE(w.dialogs.messages.empty());
  EXPECT_EQ(w.dialogs.files.size(), 2u);
  EXPECT_EQ(w.window->runState.settings.sampleCount, 3);
  EXPECT_TRUE(w.window->CloseAllowed());
  EXPECT_TRUE(w.ui().openButton->isEnabled());
  EXPECT_TRUE(std::filesystem::is_empty(dir.path().toStdString()));
}

TEST_F(WindowFiles, FailuresShowTheirTextAndKeepTheRecordingAndTitle) {
  RecordSomething();
  // The recording is saved and reopened first, so there is a file name in the title and in
  // loadedFilePath that the failures could wrongly replace.
  w.dialogs.answers = {PathOf("run1.zdw")};
  w.window->OnSave();
  w.dialogs.answers = {PathOf("run1.zdw")};
  w.window->OnOpen();
  const std::string titleAfterOpen = Title();

  std::ofstream(PathOf("short.zdw"), std::ios::binary) << std::string(255, '\0');
  // A folder the user may read but not write, inside one anybody may enter.
  ASSERT_TRUE(std::filesystem::create_directory(PathOf("read-only")));
  // QTemporaryDir creates its folder for the owner alone. Without this, the switched user would be
  // refused at the outer folder, and the missing file would report a denied permission instead of
  // its absence.
  std::filesystem::permissions(dir.path().toStdString(), std::filesystem::perms(0755));
  std::filesystem::permissions(PathOf("read-only"), std::filesystem::perms(0555));
  struct Case {
    bool save;
    std::string path;
    const char* text;
    // The % marks where the path of the case is put in before comparing.
    const char* cause;
  } const cases[] = {
      {false, PathOf("missing.zdw"), "ファイルオープンエラーです",
       "cannot open '%': no such file or directory"},
      {false, PathOf("short.zdw"), "ファイルフォーマットエラーです",
       "cannot read '%': it is shorter than the 256-byte header"},
      {true, PathOf("no/such/dir/x.zdw"), "ファイルオープンエラーです",
       "cannot write '%': no such file or directory"},
      {true, PathOf("read-only/x.zdw"), "ファイルオープンエラーです",
       "cannot write '%': permission denied"},
  };
  for (const Case& c : cases) {
    // Messages add up over the window's life, so they are cleared for the count of exactly one to
    // refer to this case.
    w.dialogs.messages.clear();
    w.dialogs.answers = {c.path};
    {
      // Lives only for the handler call; the process has its former user back before the checks
      // run.
      const OrdinaryUser user;
      c.save ? w.window->OnSave() : w.window->OnOpen();
    }
    ASSERT_EQ(w.dialogs.messages.size(), 1u) << c.path;
    std::string cause = c.cause;
    cause.replace(cause.find('%'), 1, c.path);
    EXPECT_EQ(w.dialogs.messages[0].text, std::string(c.text) + "\n" + cause);
    EXPECT_EQ(w.dialogs.messages[0].caption, "KTV58 Viewer");
    EXPECT_EQ(w.dialogs.messages[0].icon, MessageIcon::None);
    EXPECT_EQ(Title(), titleAfterOpen);
    EXPECT_EQ(w.window->loadedFilePath, PathOf("run1.zdw"));
    EXPECT_EQ(w.window->runState.settings.sampleCount, 3);
    EXPECT_EQ(w.window->runState.samples[2], -1.0);
    EXPECT_TRUE(w.ui().saveButton->isEnabled());
  }
}

TEST_F(WindowFiles, EdgeTriggerFileOpenedWhileTheClockIsExternal) {
  AcquisitionSettings settings;
  // 3 x 20 us is 60 us per sample, so the two samples below last the 120 uS expected after
  // opening.
  settings.clockDivider = 3;  // not offered by the clock list
  settings.sampleCount = 2;
  settings.triggerMode = 5;
  settings.triggerThreshold = 0.0;
  const double values[] = {1.0, 1.0};
  std::string message;
  ASSERT_TRUE(WriteWaveformFile(PathOf("edge.zdw"), settings, values, message));

  w.ui().clockList->setCurrentIndex(15);
  // Calls the panel's handler directly, so the trigger list is certain to be filled for the
  // external clock before the file is opened.
  w.window->panel->OnClockChanged();
  ASSERT_EQ(w.ui().triggerList->count(), 4);
  w.dialogs.answers = {PathOf("edge.zdw")};
  w.window->OnOpen();
  // The list has no entry for divider 3 and shows 50kHz, while the run state keeps the exact
  // divider; the total time follows the run state.
  EXPECT_EQ(w.ui().clockList->currentText(), "50kHz");
  EXPECT_EQ(w.window->runState.settings.clockDivider, 3);
  EXPECT_EQ(w.ui().totalTimeEdit->text(), "120 uS");
  EXPECT_EQ(w.ui().triggerList->count(), 4);
  EXPECT_TRUE(w.ui().triggerBox->isChecked());
  // Mode 5 has no entry among the four offered, so nothing is selected although the box is
  // checked. Reading the mode back from the panel then gives 0 and not the 5 from the file.
  EXPECT_EQ(w.ui().triggerList->currentIndex(), -1);
  EXPECT_EQ(w.window->panel->TriggerModeFromPanel(), 0);
}

}  // namespace
}  // namespace ktv
