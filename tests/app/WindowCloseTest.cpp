#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>

#include "files/WaveformFile.h"
#include "tests/app/ClosePaths.h"
#include "tests/app/WindowFixture.h"

namespace ktv {
namespace {

using test::Window;

using test::ClosePath;
using test::kClosePaths;

class WindowClose : public ::testing::Test {
 protected:
  void Show(Window& w) { ASSERT_TRUE(w.ShowActive()); }
  std::string PathOf(const char* name) const { return dir.filePath(name).toStdString(); }
  QTemporaryDir dir;
};

TEST_F(WindowClose, NothingToLoseClosesWithoutAQuestion) {
  for (const ClosePath& path : kClosePaths) {
    SCOPED_TRACE(path.name);
    Window empty;
    Show(empty);
    path.close(*empty.window);
    EXPECT_FALSE(empty.window->isVisible());
    EXPECT_TRUE(empty.dialogs.saveQuestions.empty());

    // A recording that came from a file, or was saved to one, is not lost either.
    Window saved;
    Show(saved);
    saved.Record({1.0, 2.0});
    saved.dialogs.answers = {PathOf("kept.zdw")};
    saved.window->OnSave();
    ASSERT_TRUE(saved.dialogs.messages.empty());
    path.close(*saved.window);
    EXPECT_FALSE(saved.window->isVisible());
    EXPECT_TRUE(saved.dialogs.saveQuestions.empty());

    Window loaded;
    Show(loaded);
    loaded.dialogs.answers = {PathOf("kept.zdw")};
    loaded.window->OnOpen();
    ASSERT_TRUE(loaded.window->runState.settings.hasData);
    path.close(*loaded.window);
    EXPECT_FALSE(loaded.window->isVisible());
    EXPECT_TRUE(loaded.dialogs.saveQuestions.empty());
  }
}

// An unsaved recording asks once, in a box with the program's caption, and
// each answer does what it says.
TEST_F(WindowClose, AnUnsavedRecordingAsksOnceAndEachAnswerHolds) {
  for (const ClosePath& path : kClosePaths) {
    SCOPED_TRACE(path.name);
    Window w;
    Show(w);
    w.Record({1.0, -2.0, 3.0});

    w.dialogs.saveAnswers = {SaveAnswer::kCancel};
    path.close(*w.window);
    ASSERT_EQ(w.dialogs.saveQuestions.size(), 1u);
    EXPECT_EQ(w.dialogs.saveQuestions[0].caption, "KTV58 Viewer");
    EXPECT_EQ(w.dialogs.saveQuestions[0].text,
              "The recording on screen has not been saved.\nSave it before closing?");
    EXPECT_TRUE(w.window->isVisible());
    EXPECT_TRUE(w.window->runState.settings.hasData);
    EXPECT_TRUE(w.dialogs.files.empty());

    // Save, but the file dialog is cancelled: nothing written, the window stays.
    w.dialogs.saveAnswers = {SaveAnswer::kSave};
    w.dialogs.answers = {std::nullopt};
    path.close(*w.window);
    EXPECT_EQ(w.dialogs.saveQuestions.size(), 2u);
    ASSERT_EQ(w.dialogs.files.size(), 1u);
    EXPECT_EQ(w.dialogs.files[0].request.kind, FileDialogRequest::Kind::Save);
    EXPECT_TRUE(w.window->isVisible());

    // Save to a place that cannot be written: its message, and the window stays.
    w.dialogs.saveAnswers = {SaveAnswer::kSave};
    w.dialogs.answers = {PathOf("no/such/folder/x.zdw")};
    path.close(*w.window);
    ASSERT_EQ(w.dialogs.messages.size(), 1u);
    EXPECT_TRUE(w.window->isVisible());

    // Save runs the Save command, and once the file is written the window closes.
    const std::string file = std::string(path.name) + ".zdw";
    w.dialogs.saveAnswers = {SaveAnswer::kSave};
    w.dialogs.answers = {PathOf(file.c_str())};
    path.close(*w.window);
    EXPECT_EQ(w.dialogs.saveQuestions.size(), 4u);
    EXPECT_FALSE(w.window->isVisible());
    WaveformHeader header;
    SampleStore store;
    std::string message;
    ASSERT_TRUE(ReadWaveformFile(PathOf(file.c_str()), header, store, message)) << message;
    EXPECT_EQ(header.sampleCount, 3);
    EXPECT_EQ(store[1], -2.0);

    Window discarded;
    Show(discarded);
    discarded.Record({1.0});
    discarded.dialogs.saveAnswers = {SaveAnswer::kDiscard};
    path.close(*discarded.window);
    EXPECT_EQ(discarded.dialogs.saveQuestions.size(), 1u);
    EXPECT_FALSE(discarded.window->isVisible());
    EXPECT_TRUE(discarded.dialogs.files.empty());
  }
}

}  // namespace
}  // namespace ktv
