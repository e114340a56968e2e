/*
 * Drives the viewer's main window the way a desktop does: files dropped on it, the file dialogs'
 * starting folder, the system's own dialogs and boxes, captions and texts measured against their
 * space, and the title bar's close button. Most tests build a Window, whose scripted dialogs
 * replay queued answers and record each request and message, then compare the window's title,
 * readouts and run state with what is expected. Two tests use QtUserDialogs instead, and there a
 * timer has to answer the modal dialog from inside its own event loop. Tests on DesktopFiles each
 * get a fresh temporary folder with a valid waveform.
 */
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QFontMetrics>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <filesystem>
#include <fstream>

#include "files/WaveformFile.h"
#include "tests/app/ControlTexts.h"
#include "tests/app/DragAndDrop.h"
#include "tests/app/Eventually.h"
#include "tests/app/WindowFixture.h"

namespace ktv {
namespace {

using test::Window;

// A folder with a three-sample recording at 10 kHz in it.
class DesktopFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    AcquisitionSettings settings;
    settings.clockDivider = 5;
    settings.sampleCount = 3;
    const double values[] = {0.0, 2.0, -1.0};
    std::string message;
    // A fatal failure here makes GoogleTest skip the test body, so no test runs without its
    // recording.
    ASSERT_TRUE(WriteWaveformFile(PathOf("run1.zdw"), settings, values, message));
  }
  std::string PathOf(const char* name) const { return dir.filePath(name).toStdString(); }
  // The title after a successful load. It repeats the rate and count written by SetUp, so a change
  // of the settings there has to be made here too.
  std::string LoadedTitle(const std::string& path) const {
    return "KTV58 Viewer v2.0 - " + path + " [ Sampling: 10kHz, 3  Trigger: None ]";
  }
  // The qualified call reaches Qt's own title even if the window's class declares a windowTitle of
  // its own.
  static std::string Title(Window& w) { return w.window->QDialog::windowTitle().toStdString(); }

  QTemporaryDir dir;
};

using test::DragAndDrop;
using test::DropResult;

TEST_F(DesktopFiles, DroppedWaveformLoadsAsOpenDoes) {
  Window w;
  w.window->show();
  ASSERT_TRUE(w.window->acceptDrops());
  // Qt hands a drag to the deepest widget under it that accepts drops: none but the window.
  for (QWidget* child : w.window->findChildren<QWidget*>()) {
    EXPECT_FALSE(child->acceptDrops()) << child->objectName().toStdString();
  }
  const std::string path = PathOf("run1.zdw");
  const DropResult result =
      DragAndDrop(*w.window, {QUrl::fromLocalFile(QString::fromStdString(path))});
  EXPECT_TRUE(result.enterAccepted);
  EXPECT_TRUE(result.dropAccepted);
  // The result of the wait is not checked: if the load never comes, the comparison below fails and
  // prints both titles.
  test::Eventually([&] { return Title(w) == LoadedTitle(path); });
  EXPECT_EQ(Title(w), LoadedTitle(path));
  EXPECT_TRUE(w.window->runState.settings.hasData);
  EXPECT_EQ(w.window->loadedFilePath, path);
  EXPECT_EQ(w.ui().countEdit->text(), "3");
  // The mean of the three samples: (0.0 + 2.0 - 1.0) / 3 = 0.33333.
  EXPECT_EQ(w.ui().dcReadout->text(), "0.33333 V");
  EXPECT_TRUE(w.ui().saveButton->isEnabled());
  EXPECT_TRUE(w.window->CloseAllowed());
  EXPECT_TRUE(w.dialogs.files.empty());  // no dialog on the way
}

TEST_F(DesktopFiles, DropsOfAnythingButOneLocalWaveformAreRefused) {
  // A copy with the same contents, so this case differs from the plain one in its name alone.
  std::filesystem::copy_file(PathOf("run1.zdw"), PathOf("UPPER.ZDW"));
  const QUrl waveform = QUrl::fromLocalFile(QString::fromStdString(PathOf("run1.zdw")));
  // One flag serves for the drag's entry, the drop and the load, which have to agree in every
  // case. The two-file case repeats a good waveform, so only the number of files can be the reason
  // to refuse it.
  const struct {
    const char* name;
    QList<QUrl> urls;
    bool taken;
  } cases[] = {
      {"upper-case extension",
       {QUrl::fromLocalFile(QString::fromStdString(PathOf("UPPER.ZDW")))},
       true},
      {"two files", {waveform, waveform}, false},
      {"other extension", {QUrl::fromLocalFile(dir.filePath("run1.csv"))}, false},
      {"remote file", {QUrl(QStringLiteral("https://example.org/run1.zdw"))}, false},
      {"no file", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A window for each case, or the data loaded by the accepted one would still be there when a
    // refused one is checked.
    Window w;
    const DropResult result = DragAndDrop(*w.window, c.urls);
    EXPECT_EQ(result.enterAccepted, c.taken);
    EXPECT_EQ(result.dropAccepted, c.taken);
    // One pass of the event loop has to be enough for the accepted file to load; for a refused one
    // it gives a wrongly queued load the chance to show.
    QCoreApplication::processEvents();
    EXPECT_EQ(w.window->runState.settings.hasData, c.taken);
  }
}

TEST_F(DesktopFiles, DropIsRefusedWhileBusyAndABadFileShowsTheReadersText) {
  Window w;
  const QUrl waveform = QUrl::fromLocalFile(QString::fromStdString(PathOf("run1.zdw")));
  // Puts the window in its busy state directly, with no acquisition running.
  w.window->SetControlsEnabled(false);
  DropResult result = DragAndDrop(*w.window, {waveform});
  EXPECT_FALSE(result.enterAccepted);
  EXPECT_FALSE(result.dropAccepted);
  QCoreApplication::processEvents();
  EXPECT_FALSE(w.window->runState.settings.hasData);
  EXPECT_FALSE(w.window->OpenFile(PathOf("run1.zdw")));  // the command-line path too
  EXPECT_FALSE(w.window->runState.settings.hasData);

  w.window->SetControlsEnabled(true);
  // One byte less than the header. The temporary stream is closed at the end of this statement, so
  // the file is complete before it is dropped.
  std::ofstream(PathOf("short.zdw"), std::ios::binary) << std::string(255, '\0');
  result = DragAndDrop(*w.window, {QUrl::fromLocalFile(dir.filePath("short.zdw"))});
  // The drop is taken although the contents are bad: they are judged only when the file is read,
  // and the error then comes as a message.
  EXPECT_TRUE(result.dropAccepted);
  test::Eventually([&] { return !w.dialogs.messages.empty(); });
  ASSERT_EQ(w.dialogs.messages.size(), 1u);
  EXPECT_EQ(w.dialogs.messages[0].text, "ファイルフォーマットエラーです\ncannot read '" +
                                            PathOf("short.zdw") +
                                            "': it is shorter than the 256-byte header");
  EXPECT_EQ(w.dialogs.messages[0].caption, "KTV58 Viewer");
  EXPECT_FALSE(w.window->runState.settings.hasData);
  EXPECT_EQ(Title(w), "KTV58 Viewer v2.0");
  EXPECT_TRUE(w.ui().openButton->isEnabled());
}

TEST_F(DesktopFiles, DialogsStartWhereAFileWasLastChosenAlsoInTheNextRun) {
  QTemporaryDir settingsDir;
  // The only thing the two windows below share, standing for the settings kept between two runs.
  const QString settingsFile = settingsDir.filePath("viewer.conf");
  const std::filesystem::path other = std::filesystem::path(dir.path().toStdString()) / "other";
  std::filesystem::create_directory(other);
  {
    Window w("", true, settingsFile);
    // Used up in order: the first open is cancelled, the second picks run1.zdw, and the save picks
    // a file in the other folder.
    w.dialogs.answers = {std::nullopt, PathOf("run1.zdw"), (other / "a").string()};
    w.window->OnOpen();  // cancelled: nothing to remember
    w.window->OnOpen();
    w.window->OnSave();
    w.dialogs.answers = {std::nullopt};
    w.window->OnSave();
    ASSERT_EQ(w.dialogs.files.size(), 4u);
    // Each request shows the folder known before its own answer, so a choice appears one request
    // later: none, none, the folder of run1.zdw, then the folder of the save.
    EXPECT_EQ(w.dialogs.files[0].request.folder, "");
    EXPECT_EQ(w.dialogs.files[1].request.folder, "");
    EXPECT_EQ(w.dialogs.files[2].request.folder, dir.path().toStdString());
    EXPECT_EQ(w.dialogs.files[3].request.folder, other.string());
  }
  Window next("", true, settingsFile);
  next.dialogs.answers = {std::nullopt};
  next.window->OnOpen();
  ASSERT_EQ(next.dialogs.files.size(), 1u);
  // The folder came from a save and is now offered to an open: both kinds of dialog share one
  // remembered place.
  EXPECT_EQ(next.dialogs.files[0].request.folder, other.string());
  // Nothing else of the start-up state is carried over.
  EXPECT_FALSE(next.window->runState.settings.hasData);
  // The first run had loaded three samples, so a count carried over would read 3.
  EXPECT_EQ(next.ui().countEdit->text(), "10000");

  // A remembered folder that is gone leaves the choice to the dialog.
  std::filesystem::remove_all(other);
  next.window->OnOpen();
  EXPECT_EQ(next.dialogs.files[1].request.folder, "");
}

// The system's dialog itself, not the window's script, starts in that folder.
TEST_F(DesktopFiles, SystemFileDialogOpensInTheRequestedFolder) {
  QString shownFolder;
  // Has to be queued before AskFilePath, which returns only when the dialog is closed; the timer
  // fires in the dialog's event loop, notes the folder and rejects the dialog, which gives the
  // empty answer expected below.
  QTimer::singleShot(0, [&] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (auto* dialog = qobject_cast<QFileDialog*>(top); dialog && dialog->isVisible()) {
        shownFolder = dialog->directory().absolutePath();
        dialog->reject();
      }
    }
  });
  QtUserDialogs dialogs;
  FileDialogRequest request{FileDialogRequest::Kind::Open, "ZDWファイル (*.zdw)", "zdw",
                            dir.path().toStdString()};
  EXPECT_EQ(dialogs.AskFilePath(nullptr, request), std::nullopt);
  EXPECT_EQ(shownFolder, dir.path());
}

// The system's boxes themselves: only the missing-driver message carries an
// icon; the close question looks like every other box of the program.
TEST(SystemMessageBoxes, OnlyTheMissingDriverMessageHasAnIcon) {
  QtUserDialogs dialogs;
  std::vector<QMessageBox::Icon> shown;
  // Repeats, because three boxes come one after another. Declared after the vector it fills, it is
  // destroyed first, so no tick can reach a vector that is gone.
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) {
      // No box is up yet, or none any more; the next tick looks again.
      return;
    }
    shown.push_back(box->icon());
    // A box without a Cancel button gives null here and is closed by OK. The save question has
    // one, hence its kCancel answer. The click closes the box, so each is recorded once.
    QAbstractButton* cancel = box->button(QMessageBox::Cancel);
    (cancel != nullptr ? cancel : box->button(QMessageBox::Ok))->click();
  });
  watch.start(10);
  dialogs.ShowMessage(nullptr, "message", "KTV58 Viewer", MessageIcon::None);
  dialogs.ShowMessage(nullptr, "driver missing", "KTV58 Viewer", MessageIcon::Error);
  EXPECT_EQ(dialogs.AskToSave(nullptr, "save?", "KTV58 Viewer"), SaveAnswer::kCancel);
  EXPECT_EQ(shown, (std::vector<QMessageBox::Icon>{QMessageBox::NoIcon, QMessageBox::Critical,
                                                   QMessageBox::NoIcon}));
}

// Measured with the window's own font metrics, whatever fonts the machine has.
TEST(WindowCaptions, EveryCaptionEndsInsideItsFrame) {
  Window w;
  // Each caption with the index of its frame in groupFrameRects.
  const std::pair<QLabel*, int> captions[] = {
      {w.ui().label0, 0},  {w.ui().label1, 0},  {w.ui().label2, 1},  {w.ui().label3, 1},
      {w.ui().label4, 1},  {w.ui().label5, 1},  {w.ui().label6, 1},  {w.ui().label7, 1},
      {w.ui().label8, 4},  {w.ui().label9, 4},  {w.ui().label10, 4}, {w.ui().label11, 2},
      {w.ui().label12, 2}, {w.ui().label13, 2}, {w.ui().label14, 2}, {w.ui().label15, 2},
      {w.ui().label16, 2}, {w.ui().label17, 3}};
  // Gives the width a caption would have had unchanged, to tell below which ones had no reason to
  // get another font.
  const QFontMetrics windowFont(w.window->font());
  for (const auto& [caption, frameIndex] : captions) {
    const Rect& frame = w.window->groupFrameRects[static_cast<std::size_t>(frameIndex)];
    const int textEnd = caption->x() + caption->fontMetrics().horizontalAdvance(caption->text());
    EXPECT_GE(caption->x(), frame.left) << caption->text().toStdString();
    // The right edge is exclusive: at x 12 in a frame ending at 100, a text may be 87 wide but not
    // 88.
    EXPECT_LT(textEnd, frame.right) << caption->text().toStdString();
    // Keeps a caption from being made to fit by shrinking it until it cannot be read.
    EXPECT_GE(caption->fontMetrics().height(), 8) << caption->text().toStdString();
    // Only a caption that did not fit in the window's font gets narrower.
    if (caption->x() + windowFont.horizontalAdvance(caption->text()) < frame.right) {
      EXPECT_EQ(caption->font(), w.window->font()) << caption->text().toStdString();
    }
  }
  // Text and place as they were.
  EXPECT_EQ(w.ui().label2->text(), "Settings & Acquisition");
  EXPECT_EQ(w.ui().label2->pos(), QPoint(12, 148));
}

// Every list item, edit text, readout and caption of a control fits its control in the
// default font, "Slope-Falling" among them.
TEST(WindowControls, EveryControlsTextFitsItsControl) {
  // Serials as long as the list holds them: nine digits.
  Window w("serial=999999999;serial=88888888");
  // Fills the list first, so that the long serials are among the texts measured.
  w.window->OnSearch();
  ASSERT_EQ(w.ui().serialList->count(), 2);
  test::ExpectEveryControlTextFits(*w.window);
}

TEST(WindowCloseButton, DroppedWhileBusyAndBackWhenIdle) {
  Window w;
  CtestDlg& dlg = *w.window;
  dlg.show();
  // windowHandle() is null until the native window exists, and the lambdas below dereference it.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  const QPoint position = dlg.pos();
  // The widget and its native window each hold flags, and both must have the hint.
  const auto hinted = [&] {
    return dlg.windowFlags().testFlag(Qt::WindowCloseButtonHint) &&
           dlg.windowHandle()->flags().testFlag(Qt::WindowCloseButtonHint);
  };
  // Not the negation of hinted: with the two sets of flags in disagreement, both lambdas are false
  // and either wait fails.
  const auto unhinted = [&] {
    return !dlg.windowFlags().testFlag(Qt::WindowCloseButtonHint) &&
           !dlg.windowHandle()->flags().testFlag(Qt::WindowCloseButtonHint);
  };
  QCoreApplication::processEvents();
  EXPECT_TRUE(hinted());

  dlg.SetControlsEnabled(false);
  // The flags follow from the event loop and not within the call, hence the wait. Changing them
  // through QWidget can hide or move a window, so visibility and position are checked too.
  EXPECT_TRUE(test::Eventually(unhinted));
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_EQ(dlg.pos(), position);
  // Closing is refused by the window itself while busy, not merely made unreachable by the missing
  // button.
  EXPECT_FALSE(dlg.close());

  dlg.SetControlsEnabled(true);
  EXPECT_TRUE(test::Eventually(hinted));
  EXPECT_TRUE(dlg.isVisible());

  // A short busy period that ends before the event loop runs leaves it alone.
  dlg.SetControlsEnabled(false);
  dlg.SetControlsEnabled(true);
  QCoreApplication::processEvents();
  EXPECT_TRUE(hinted());
}

TEST(WindowCloseButton, StaysWithoutTheDriverLibraryWhereClosingWorks) {
  Window w("", false);
  w.window->show();
  QCoreApplication::processEvents();
  EXPECT_TRUE(w.window->windowFlags().testFlag(Qt::WindowCloseButtonHint));
}

}  // namespace
}  // namespace ktv
