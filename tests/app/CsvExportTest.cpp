/*
 * Drives the CSV export of a real window from the button handler or Ctrl+E to the finished file,
 * with scripted answers in place of the dialogs. A test loads samples with Record, queues the file
 * dialog's answer, starts the export and pumps events until ExportRunning turns false; then it
 * compares the bytes on disk, the progress positions, the recorded messages and the idle state.
 * Answers must be queued before the export starts, and the window is judged idle only after the
 * pumping ends.
 */
#include <gtest/gtest.h>

#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files/FileMessages.h"
#include "tests/MessageLines.h"
#include "tests/app/ClosePaths.h"
#include "tests/app/Eventually.h"
#include "tests/app/WindowFixture.h"
#include "tests/files/ScriptedFileOperations.h"
#include "tests/files/TempFolder.h"

namespace ktv {
namespace {

using test::Window;

class CsvExport : public ::testing::Test {
 protected:
  // The window is shown and activated because the tests later ask for the application's focus
  // widget and send it key presses.
  void SetUp() override {
    w.window->show();
    QApplication::setActiveWindow(w.window.get());
    QObject::connect(w.ui().progressBar, &QProgressBar::valueChanged,
                     [this](int value) { positions.push_back(value); });
  }

  // Starts the export and pumps the UI thread until the worker is done.
  void Export(std::optional<std::string> answer) {
    // No value stands for a cancelled dialog.
    w.dialogs.answers = {answer};
    w.window->OnCsvSave();
    // Checked before any event is pumped, so the window must already be busy when OnCsvSave
    // returns.
    EXPECT_FALSE(w.window->CloseAllowed());
    EXPECT_FALSE(w.ui().openButton->isEnabled());
    // A time-out here ends Export alone; the calling test goes on to its own checks.
    ASSERT_TRUE(test::Eventually([&] { return !w.window->ExportRunning(); }, 20000));
  }

  std::string PathOf(const char* name) const { return dir.filePath(name).toStdString(); }
  // Binary mode keeps the \r\n endings as written. A file that can't be opened reads as an empty
  // string, so comparing with non-empty text also catches a missing file.
  static std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The focus is expected on saveButton, not on the csvSaveButton that starts the export.
  void ExpectIdleWithFocusOnSave() {
    EXPECT_TRUE(w.window->CloseAllowed());
    EXPECT_TRUE(w.ui().csvSaveButton->isEnabled());
    EXPECT_FALSE(w.ui().progressBar->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), w.ui().saveButton);
  }

  // Declared before the window, so the folder is removed after the window is destroyed.
  QTemporaryDir dir;
  Window w;
  // Bar values in the order they were signalled; a value set again without a change isn't
  // signalled and leaves no entry.
  std::vector<int> positions;
};

TEST_F(CsvExport, WritesEveryLineAndCountsTheBlocks) {
  // One step for each started block of 64 samples: 10000 / 64 = 156.25 gives 157, while 64 samples
  // and 1 sample both give 1.
  struct Case {
    std::size_t count;
    int lastPosition;
  } const cases[] = {{10000, 157}, {64, 1}, {1, 1}};
  // The same window serves all cases, so what the previous export recorded is cleared first.
  for (const Case& c : cases) {
    positions.clear();
    w.dialogs.files.clear();
    w.Record(std::vector<double>(c.count, -1.5));
    const std::string path = PathOf("samples") + std::to_string(c.count);
    Export(path);
    ASSERT_EQ(w.dialogs.files.size(), 1u);
    EXPECT_TRUE(w.dialogs.files[0].onUiThread);
    EXPECT_EQ(w.dialogs.files[0].request.filter, "CSVファイル (*.csv)");
    EXPECT_EQ(w.dialogs.files[0].request.kind, FileDialogRequest::Kind::Save);
    EXPECT_TRUE(w.dialogs.messages.empty());
    EXPECT_EQ(w.ui().progressBar->minimum(), 0);
    EXPECT_EQ(w.ui().progressBar->maximum(), c.lastPosition);
    // Positions must run from 0 without gaps or repeats. The leading 0 shows that the bar is reset
    // from where the last case left it, such as 157.
    std::vector<int> expected;
    for (int p = 0; p <= c.lastPosition; ++p) {
      expected.push_back(p);
    }
    EXPECT_EQ(positions, expected) << c.count;
    std::string lines;
    for (std::size_t i = 0; i < c.count; ++i) {
      lines += "-1.50000\r\n";
    }
    // The answer had no extension; the export adds .csv.
    EXPECT_EQ(Contents(path + ".csv"), lines);
    ExpectIdleWithFocusOnSave();
  }
}

TEST_F(CsvExport, CancelWritesNothingAndShowsNothing) {
  w.Record({1.0, 2.0});
  Export(std::nullopt);
  EXPECT_TRUE(w.dialogs.messages.empty());
  // The bar must not move at all on a cancel, not even to 0.
  EXPECT_TRUE(positions.empty());
  EXPECT_TRUE(std::filesystem::is_empty(dir.path().toStdString()));
  ExpectIdleWithFocusOnSave();
}

TEST_F(CsvExport, FailureIsShownOnTheUiThreadAndHidesTheBar) {
  w.Record({1.0, 2.0});
  // The folders in this path don't exist, so opening the file fails; the message must quote the
  // path unchanged, as it already ends in .csv.
  Export(PathOf("no/such/dir/out.csv"));
  ASSERT_EQ(w.dialogs.messages.size(), 1u);
  EXPECT_EQ(w.dialogs.messages[0].text, "ファイルオープンエラーです\ncannot write '" +
                                            PathOf("no/such/dir/out.csv") +
                                            "': no such file or directory");
  EXPECT_EQ(w.dialogs.messages[0].caption, "KTV58 Viewer");
  EXPECT_EQ(w.dialogs.messages[0].icon, MessageIcon::None);
  EXPECT_TRUE(w.dialogs.messages[0].onUiThread);
  ExpectIdleWithFocusOnSave();
}

TEST_F(CsvExport, WindowCannotBeClosedWhileTheExportRuns) {
  w.Record({1.0});
  // Starts as true so that the test fails if the hook never runs.
  bool closed = true;
  // Both ways out are tried while the file dialog is still open: close() and the dialog's own
  // reject().
  w.dialogs.whileAsking = [&] {
    closed = w.window->close();
    w.window->reject();
  };
  Export(std::nullopt);
  EXPECT_FALSE(closed);
  EXPECT_TRUE(w.window->isVisible());
  EXPECT_TRUE(w.dialogs.saveQuestions.empty()) << "refused while busy, before any question";
  // Once idle, the same close() asks about the unsaved recording and goes through on discard.
  w.dialogs.saveAnswers = {SaveAnswer::kDiscard};
  EXPECT_TRUE(w.window->close());
  EXPECT_EQ(w.dialogs.saveQuestions.size(), 1u);
}

// Half-way through the writing, with the worker waiting on the progress bar,
// neither Escape nor the title bar closes the window or asks anything, and
// the file is written whole.
TEST_F(CsvExport, ClosingIsRefusedWhileTheExportWrites) {
  // 1000 samples make 16 blocks, so at position 1 the bar still has 15 steps to go.
  w.Record(std::vector<double>(1000, 0.5));
  std::vector<std::string> stayed;
  QObject::connect(w.ui().progressBar, &QProgressBar::valueChanged, [&](int value) {
    if (value != 1) {
      return;
    }
    for (const test::ClosePath& path : test::kClosePaths) {
      path.close(*w.window);
      // A path counts as refused only if the window is still visible and the export still running,
      // so a late signal after the end can't pass.
      if (w.window->isVisible() && w.window->ExportRunning()) {
        stayed.push_back(path.name);
      }
    }
  });
  Export(PathOf("busy"));
  EXPECT_EQ(stayed, (std::vector<std::string>{"Escape", "close button"}));
  EXPECT_TRUE(w.dialogs.saveQuestions.empty());
  EXPECT_TRUE(w.window->isVisible());
  // 1000 lines of 9 bytes each, 9000 in all; a file cut short would differ.
  EXPECT_EQ(Contents(PathOf("busy") + ".csv").size(), 1000 * std::string("0.50000\r\n").size());
  ExpectIdleWithFocusOnSave();
}

TEST_F(CsvExport, CtrlEExportsLikeTheButton) {
  QTest::keyClick(w.window.get(), Qt::Key_E, Qt::ControlModifier);  // no recording yet
  QCoreApplication::processEvents();
  EXPECT_FALSE(w.window->ExportRunning());
  EXPECT_TRUE(w.dialogs.files.empty());

  w.Record({1.0, 2.0});
  // Queued by hand because Export would call OnCsvSave itself and bypass the shortcut.
  w.dialogs.answers = {PathOf("keyed")};
  QTest::keyClick(w.window.get(), Qt::Key_E, Qt::ControlModifier);
  EXPECT_FALSE(w.window->CloseAllowed());
  ASSERT_TRUE(test::Eventually([&] { return !w.window->ExportRunning(); }, 20000));
  ASSERT_EQ(w.dialogs.files.size(), 1u);
  EXPECT_EQ(w.dialogs.files[0].request.filter, "CSVファイル (*.csv)");
  EXPECT_EQ(Contents(PathOf("keyed.csv")), "1.00000\r\n2.00000\r\n");
  ExpectIdleWithFocusOnSave();
}

// The last steps of a save fail: the file's sync, its close, its link to a name, the rename
// over the old file. Each is shown as the write error with its reason, and the old file is
// left as it was: never a CSV said saved that is not there.
TEST_F(CsvExport, AFailedSyncCloseOrRenameIsShownAndKeepsThePreviousFile) {
  const std::string path = PathOf("kept.csv");
  const std::string previous = "previous\r\n";
  const std::string folder = dir.path().toStdString();
  w.Record({1.0, 2.0});
  // Which close is the new file's: the one a clean save makes on it.
  int newFileClose = -1;
  {
    // A clean save over the old file is recorded first, to learn which close call to fail later.
    // It also proves that the export reaches the scripted operations and can replace the file.
    test::ScriptedFileOperations clean(folder);
    w.files.target = &clean;
    test::WriteBytes(path, previous);
    Export(path);
    ASSERT_TRUE(w.dialogs.messages.empty());
    ASSERT_EQ(Contents(path), "1.00000\r\n2.00000\r\n") << "reported saved, not there";
    for (const test::CallRecord& call : clean.Calls()) {
      if (call.call == test::Call::kClose && call.on == test::CallRecord::On::kNewFile) {
        newFileClose = call.index;
      }
    }
  }
  // Still -1 if no close of the new file was recorded; the failure table would then have no valid
  // index.
  ASSERT_GE(newFileClose, 0);
  const struct {
    test::Call call;
    int index;
  } failures[] = {{test::Call::kSync, 0},
                  {test::Call::kClose, newFileClose},
                  {test::Call::kLink, 0},
                  {test::Call::kRename, 0}};
  for (const auto& failure : failures) {
    SCOPED_TRACE(test::CallName(failure.call));
    // Each round starts from the old contents, since the clean save replaced them.
    test::WriteBytes(path, previous);
    test::ScriptedFileOperations operations(folder);
    operations.FailAt(failure.call, failure.index, EIO);
    w.files.target = &operations;
    w.dialogs.messages.clear();
    Export(path);
    ASSERT_EQ(w.dialogs.messages.size(), 1u) << "a failed save reported as done";
    EXPECT_EQ(w.dialogs.messages[0].text, std::string(kFileWriteError) + "\ncannot write '" + path +
                                              "': " + SystemReasonText(EIO));
    EXPECT_EQ(Contents(path), previous);
    // The old file must be the sole entry, so a failed save may leave no temporary file behind.
    EXPECT_EQ(test::TempFolder::NamesIn(folder), std::vector<std::string>{"kept.csv"});
    ExpectIdleWithFocusOnSave();
  }
  // The window outlives the scripted operations of the loop, so its target is pointed back at the
  // system's before teardown.
  w.files.target = &SystemFileOperations();
}

}  // namespace
}  // namespace ktv
