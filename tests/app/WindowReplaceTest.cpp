// Every action that would replace a recording in no file asks first, as closing does,
// and only then: Start (button and F5), Open (button and Ctrl+O), a drop and a file given
// to the window, against each kind of recording on screen, and each answer.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <vector>

#include "files/WaveformFile.h"
#include "tests/app/DragAndDrop.h"
#include "tests/app/Eventually.h"
#include "tests/app/WindowFixture.h"

namespace ktv {
namespace {

using test::Window;

const std::vector<double> kOnScreen = {1.0, -2.0, 3.0};
const std::vector<double> kInFile = {0.5, 0.25, -0.5, 4.0, 1.5};
constexpr int32_t kRunCount = 200;

struct ReplaceAction {
  const char* name;
  enum class Kind { kRun, kOpenDialog, kOpenGiven } kind;
  // Does it; file is the file to open (nullopt: the Open dialog is cancelled).
  std::function<void(Window&, const std::optional<std::string>& file)> act;
  bool opensFile() const { return kind != Kind::kRun; }
};

using Kind = ReplaceAction::Kind;
using File = std::optional<std::string>;

const ReplaceAction kActions[] = {
    {"Start button", Kind::kRun, [](Window& w, const File&) { w.ui().startButton->click(); }},
    {"F5", Kind::kRun, [](Window& w, const File&) { QTest::keyClick(w.window.get(), Qt::Key_F5); }},
    {"Open button", Kind::kOpenDialog,
     [](Window& w, const File& file) {
       w.dialogs.answers.push_front(file);
       w.ui().openButton->click();
     }},
    {"Ctrl+O", Kind::kOpenDialog,
     [](Window& w, const File& file) {
       w.dialogs.answers.push_front(file);
       QTest::keyClick(w.window.get(), Qt::Key_O, Qt::ControlModifier);
     }},
    {"drop", Kind::kOpenGiven,
     [](Window& w, const File& file) {
       ASSERT_TRUE(
           test::DragAndDrop(*w.window, {QUrl::fromLocalFile(QString::fromStdString(*file))})
               .dropAccepted);
       QCoreApplication::sendPostedEvents();  // the drop opens once it has returned
     }},
    {"file given to the window", Kind::kOpenGiven,
     [](Window& w, const File& file) { ASSERT_TRUE(w.window->OpenFile(*file)); }},
};

enum class OnScreen { kUnsaved, kSaved, kOpened, kNothing };

class WindowReplace : public ::testing::Test {
 protected:
  void SetUp() override {
    AcquisitionSettings settings;
    settings.sampleCount = static_cast<int32_t>(kInFile.size());
    std::string message;
    ASSERT_TRUE(WriteWaveformFile(newFile, settings, kInFile.data(), message)) << message;
    settings.sampleCount = static_cast<int32_t>(kOnScreen.size());
    ASSERT_TRUE(WriteWaveformFile(oldFile, settings, kOnScreen.data(), message)) << message;
  }

  std::unique_ptr<Window> Prepared(OnScreen state) {
    // The runs need not take the instrument's time.
    auto w = std::make_unique<Window>("pace=max");
    EXPECT_TRUE(w->ShowActive());
    switch (state) {
      case OnScreen::kUnsaved:
        w->Record(kOnScreen);
        break;
      case OnScreen::kSaved:
        w->Record(kOnScreen);
        w->dialogs.answers = {PathOf("saved.zdw")};
        w->window->OnSave();
        break;
      case OnScreen::kOpened:
        w->dialogs.answers = {oldFile};
        w->window->OnOpen();
        break;
      case OnScreen::kNothing:
        break;
    }
    EXPECT_TRUE(w->dialogs.messages.empty());
    EXPECT_TRUE(w->dialogs.answers.empty());
    w->dialogs.files.clear();
    // After an Open the count field shows the file's.
    w->ui().countEdit->setText(QString::number(kRunCount));
    return w;
  }

  // Runs the action and says whether it replaced the recording: a run made a new one, or
  // the file was loaded.
  bool Replaced(Window& w, const ReplaceAction& action) {
    action.act(w, newFile);
    if (!action.opensFile()) {
      const bool started = w.window->runState.running;
      EXPECT_TRUE(test::Eventually(
          [&] { return !w.window->runState.running && w.window->CloseAllowed(); }, 20000));
      return started && w.window->runState.settings.sampleCount == kRunCount;
    }
    return w.window->loadedFilePath == newFile &&
           w.window->runState.settings.sampleCount == static_cast<int32_t>(kInFile.size()) &&
           w.window->runState.samples[3] == kInFile[3];
  }

  static void ExpectStillOnScreen(Window& w) {
    ASSERT_EQ(w.window->runState.settings.sampleCount, static_cast<int32_t>(kOnScreen.size()));
    EXPECT_TRUE(w.window->runState.settings.hasData);
    for (std::size_t i = 0; i < kOnScreen.size(); ++i) {
      EXPECT_EQ(w.window->runState.samples[i], kOnScreen[i]) << "sample " << i;
    }
    EXPECT_TRUE(w.window->loadedFilePath.empty());
    EXPECT_TRUE(w.window->CloseAllowed()) << "back to idle";
  }

  std::string PathOf(const char* name) const { return dir.filePath(name).toStdString(); }

  QTemporaryDir dir;
  const std::string newFile = PathOf("new.zdw");
  const std::string oldFile = PathOf("old.zdw");
};

std::string QuestionFor(const ReplaceAction& action) {
  return action.opensFile() ? "The recording on screen has not been saved.\n"
                              "Save it before opening another file?"
                            : "The recording on screen has not been saved.\n"
                              "Save it before recording a new one?";
}

// Only a recording in no file is asked about; the others are replaced at once.
TEST_F(WindowReplace, OnlyARecordingInNoFileIsAskedAbout) {
  const struct {
    const char* name;
    OnScreen state;
    bool asked;
  } states[] = {{"unsaved", OnScreen::kUnsaved, true},
                {"saved", OnScreen::kSaved, false},
                {"opened from a file", OnScreen::kOpened, false},
                {"nothing recorded", OnScreen::kNothing, false}};
  for (const ReplaceAction& action : kActions) {
    for (const auto& s : states) {
      SCOPED_TRACE(std::string(action.name) + ", " + s.name);
      std::unique_ptr<Window> w = Prepared(s.state);
      w->dialogs.saveAnswers = {SaveAnswer::kDiscard};
      EXPECT_TRUE(Replaced(*w, action));
      if (!s.asked) {
        EXPECT_TRUE(w->dialogs.saveQuestions.empty());
        continue;
      }
      ASSERT_EQ(w->dialogs.saveQuestions.size(), 1u);
      EXPECT_EQ(w->dialogs.saveQuestions[0].text, QuestionFor(action));
      EXPECT_EQ(w->dialogs.saveQuestions[0].caption, "KTV58 Viewer");
      EXPECT_TRUE(w->dialogs.saveQuestions[0].onUiThread);
    }
  }
}

// Save runs the Save command and goes on once the file is written; a cancelled or failed
// save, and Cancel, keep the recording and do nothing else; Discard goes on.
TEST_F(WindowReplace, EachAnswerDoesWhatItSays) {
  const struct {
    const char* name;
    SaveAnswer answer;
    const char* savePath;  // the save dialog's answer; null: cancelled
    bool replaced;
    bool written;
  } answers[] = {
      {"Save", SaveAnswer::kSave, "kept.zdw", true, true},
      {"Save, dialog cancelled", SaveAnswer::kSave, nullptr, false, false},
      {"Save, cannot write", SaveAnswer::kSave, "no/such/folder/x.zdw", false, false},
      {"Discard", SaveAnswer::kDiscard, nullptr, true, false},
      {"Cancel", SaveAnswer::kCancel, nullptr, false, false},
  };
  for (const ReplaceAction& action : kActions) {
    for (const auto& a : answers) {
      SCOPED_TRACE(std::string(action.name) + ", " + a.name);
      std::unique_ptr<Window> w = Prepared(OnScreen::kUnsaved);
      w->dialogs.saveAnswers = {a.answer};
      if (a.answer == SaveAnswer::kSave) {
        w->dialogs.answers = {a.savePath ? std::optional(PathOf(a.savePath)) : std::nullopt};
      }
      const bool replaced = Replaced(*w, action);
      EXPECT_EQ(w->dialogs.saveQuestions.size(), 1u);
      EXPECT_EQ(replaced, a.replaced);
      if (!a.replaced) {
        ExpectStillOnScreen(*w);
      }
      const bool failedWrite = a.savePath != nullptr && !a.written;
      EXPECT_EQ(w->dialogs.messages.size(), failedWrite ? 1u : 0u);
      if (a.written) {
        WaveformHeader header;
        SampleStore store;
        std::string message;
        ASSERT_TRUE(ReadWaveformFile(PathOf(a.savePath), header, store, message)) << message;
        EXPECT_EQ(header.sampleCount, static_cast<int32_t>(kOnScreen.size()));
        EXPECT_EQ(store[1], kOnScreen[1]);
        std::filesystem::remove(PathOf(a.savePath));
      }
      // Closing now asks only about what is still in no file.
      w->dialogs.saveAnswers = {SaveAnswer::kCancel};
      w->window->close();
      const bool inNoFile = a.replaced ? !action.opensFile() : !a.written;
      EXPECT_EQ(w->dialogs.saveQuestions.size(), inNoFile ? 2u : 1u);
    }
  }
}

// A cancelled Open dialog, or a file that cannot be read, asks nothing and loses nothing.
TEST_F(WindowReplace, NothingIsAskedBeforeTheNewFileHasBeenRead) {
  std::ofstream(PathOf("short.zdw"), std::ios::binary) << std::string(100, '\0');
  const struct {
    const char* name;
    File file;
  } cases[] = {{"unreadable file", PathOf("short.zdw")},
               {"missing file", PathOf("missing.zdw")},
               {"dialog cancelled", std::nullopt}};
  for (const ReplaceAction& action : kActions) {
    for (const auto& c : cases) {
      if (!action.opensFile() || (!c.file && action.kind != Kind::kOpenDialog)) {
        continue;
      }
      SCOPED_TRACE(std::string(action.name) + ", " + c.name);
      std::unique_ptr<Window> w = Prepared(OnScreen::kUnsaved);
      w->dialogs.saveAnswers = {SaveAnswer::kDiscard};
      action.act(*w, c.file);
      EXPECT_TRUE(w->dialogs.saveQuestions.empty());
      EXPECT_EQ(w->dialogs.messages.size(), c.file ? 1u : 0u);
      ExpectStillOnScreen(*w);
    }
  }
}

}  // namespace
}  // namespace ktv
