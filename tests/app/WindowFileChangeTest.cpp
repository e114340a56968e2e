// A file on screen that another program changes while the window shows it (not one being
// recorded, which is followed): cut, emptied, grown, rewritten in place or replaced under its
// name. The window notices by itself within a check period, or at once when it would read
// the file, says so once, keeps its picture and readouts, and does nothing more with the
// file; Open of another file works as ever. A file that did not change is never spoken of.

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "files/FileChange.h"
#include "tests/app/Eventually.h"
#include "tests/app/RecordingFiles.h"
#include "tests/app/WindowFixture.h"
#include "tests/files/TempFolder.h"
#include "tests/files/WavBytes.h"
#include "view/ViewMapping.h"

namespace ktv {
namespace {

using test::Eventually;
using test::Window;

// Everything of the window that shows the recording.
struct Shown {
  QImage image;
  uint64_t cursor = 0;
  uint64_t viewStart = 0;
  uint32_t zoomLevel = 0;
  std::vector<QString> readouts;

  bool operator==(const Shown&) const = default;
};

class WindowFileChange : public test::RecordingFilesFixture {
 protected:
  // Written an hour ago, so that a write now gives it another modification time.
  std::string WriteOldWav(const char* name, std::size_t count) {
    const std::string path = WriteLongWav(name, count);
    std::filesystem::last_write_time(
        path, std::filesystem::last_write_time(path) - std::chrono::hours(1));
    return path;
  }

  // Opened, zoomed in twice and the cursor moved off its start, as a user leaves it.
  void OpenAndLook(Window& w, const std::string& path) {
    ASSERT_TRUE(w.ShowActive());
    ASSERT_TRUE(OpenAndWait(w, path));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    w.ui().zoomInButton->click();
    w.ui().zoomInButton->click();
    for (int i = 0; i < 5; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    }
    ASSERT_TRUE(w.dialogs.messages.empty());
  }

  static Shown ShownBy(Window& w) {
    Shown shown{Image(w),
                w.window->runState.cursor.cursorSample,
                w.window->runState.zoom.viewStart,
                w.window->runState.zoom.zoomLevel,
                {}};
    for (QLabel* readout :
         {w.ui().timeReadout, w.ui().voltageReadout, w.ui().dcReadout, w.ui().acReadout,
          w.ui().maxReadout, w.ui().minReadout, w.ui().peakReadout}) {
      shown.readouts.push_back(readout->text());
    }
    return shown;
  }

  // What a user may do to the view: the zoom buttons and keys, the cursor's keys, a click
  // and a drag in the plot, the wheel, Shift with a click for cursor B.
  static void TryEverything(Window& w) {
    for (QPushButton* button :
         {w.ui().zoomInButton, w.ui().zoomOutButton, w.ui().zoomNormalButton}) {
      button->click();
    }
    for (const Qt::Key key : {Qt::Key_Right, Qt::Key_Left, Qt::Key_Home, Qt::Key_End,
                              Qt::Key_PageUp, Qt::Key_PageDown}) {
      QTest::keyClick(QApplication::focusWidget(), key);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Plus, Qt::ControlModifier);
    const PlotGeometry& g = w.window->runState.geometry;
    const QPoint middle((g.plotRect.left + g.plotRect.right) / 2,
                        (g.plotRect.top + g.plotRect.bottom) / 2);
    QTest::mouseClick(w.window.get(), Qt::LeftButton, {}, middle + QPoint(40, 0));
    QTest::mousePress(w.window.get(), Qt::LeftButton, {}, middle);
    QTest::mouseMove(w.window.get(), middle + QPoint(200, 0));
    QTest::qWait(50);  // the drag's ticks
    QTest::mouseRelease(w.window.get(), Qt::LeftButton, {}, middle + QPoint(200, 0));
    QTest::mouseClick(w.window.get(), Qt::LeftButton, Qt::ShiftModifier, middle - QPoint(60, 0));
    QWheelEvent wheel(QPointF(middle), QPointF(w.window->mapToGlobal(middle)), QPoint(),
                      QPoint(0, 240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w.window.get(), &wheel);
  }
};

// Another file of count samples in place of path, as an editor or a copy saves it.
void ReplaceByRename(const std::string& path, std::size_t count) {
  test::WavFields fields;
  fields.rate = 50000;
  fields.data = test::Floats32(std::vector<float>(count, 0.5f));
  test::WriteBytes(path + ".new", fields.Bytes());
  ASSERT_EQ(::rename((path + ".new").c_str(), path.c_str()), 0);
}

struct Change {
  const char* name;
  std::size_t count;  // past 1,000,000 the file is drawn from its index
  std::function<void(const std::string& path)> make;
  const char* detail;
};

const std::vector<Change>& Changes() {
  static const std::vector<Change> changes = {
      {"cut short", 1'300'000,
       [](const std::string& path) { std::filesystem::resize_file(path, 100'000); },
       kBecameShorter},
      {"emptied", 200'000, [](const std::string& path) { std::filesystem::resize_file(path, 0); },
       kBecameShorter},
      {"replaced by a rename", 200'000,
       [](const std::string& path) { ReplaceByRename(path, 200'000); }, kReplaced},
      {"rewritten at the same size", 1'300'000,
       [](const std::string& path) {
         std::filesystem::resize_file(path, 0);
         std::filesystem::resize_file(path, 44 + 1'300'000 * 4);
       },
       kChangedInPlace},
      {"grown without the recorder's lock", 200'000,
       [](const std::string& path) { std::filesystem::resize_file(path, 44 + 300'000 * 4); },
       kBecameLonger},
  };
  return changes;
}

// Each change on a window of its own, all at once: the checks' waits are shared.
TEST_F(WindowFileChange, AChangeIsNoticedBySaidOnceAndTheViewKeptAsItWas) {
  struct Case {
    const Change& change;
    std::string path;
    std::unique_ptr<Window> w = std::make_unique<Window>();
    Shown before;
  };
  std::vector<Case> cases;
  for (const Change& change : Changes()) {
    const std::string name = "run-" + std::to_string(cases.size()) + ".wav";
    cases.push_back(
        {change, WriteOldWav(name.c_str(), change.count), std::make_unique<Window>(), {}});
    OpenAndLook(*cases.back().w, cases.back().path);
    cases.back().before = ShownBy(*cases.back().w);
  }
  for (Case& c : cases) {
    c.change.make(c.path);
  }
  // Noticed with no one touching the windows.
  ASSERT_TRUE(Eventually(
      [&] {
        return std::all_of(cases.begin(), cases.end(),
                           [](const Case& c) { return !c.w->dialogs.messages.empty(); });
      },
      3000));
  for (Case& c : cases) {
    SCOPED_TRACE(c.change.name);
    Window& w = *c.w;
    ASSERT_EQ(w.dialogs.messages.size(), 1u);
    EXPECT_EQ(w.dialogs.messages[0].text,
              std::string(kFileReadError) + "\ncannot read '" + c.path + "': " + c.change.detail);
    EXPECT_FALSE(w.ui().zoomInButton->isEnabled());
    EXPECT_FALSE(w.ui().zoomOutButton->isEnabled());
    EXPECT_FALSE(w.ui().zoomNormalButton->isEnabled());
    EXPECT_EQ(ShownBy(w), c.before);
    ASSERT_TRUE(w.ShowActive());
    TryEverything(w);
  }
  QTest::qWait(static_cast<int>(kChangeCheckInterval.count()) * 2);
  for (Case& c : cases) {
    SCOPED_TRACE(c.change.name);
    Window& w = *c.w;
    EXPECT_EQ(ShownBy(w), c.before);
    EXPECT_EQ(w.dialogs.messages.size(), 1u) << "said once";
    // Another file opens as ever.
    const std::string next = WriteLongWav("next.wav", 3000);
    ASSERT_TRUE(w.ShowActive());
    ASSERT_TRUE(OpenAndWait(w, next));
    EXPECT_EQ(w.window->loadedFilePath, next);
    EXPECT_TRUE(w.ui().zoomInButton->isEnabled());
    w.ui().zoomInButton->click();
    EXPECT_EQ(w.window->runState.zoom.zoomLevel, 1u);
    EXPECT_EQ(w.dialogs.messages.size(), 1u);
  }
}

// Before the next check comes round, the first thing the user does that would read the file
// finds the change: it does nothing, and the window says why.
TEST_F(WindowFileChange, TheNextReadFindsAChangeBeforeTheCheckDoes) {
  const struct {
    const char* name;
    std::function<void(Window&)> act;
  } acts[] = {
      {"a zoom button", [](Window& w) { w.ui().zoomOutButton->click(); }},
      {"a cursor key",
       [](Window&) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right); }},
      {"the wheel",
       [](Window& w) {
         const PlotGeometry& g = w.window->runState.geometry;
         const QPoint at(g.plotRect.left + 30, (g.plotRect.top + g.plotRect.bottom) / 2);
         QWheelEvent wheel(QPointF(at), QPointF(w.window->mapToGlobal(at)), QPoint(),
                           QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
         QApplication::sendEvent(w.window.get(), &wheel);
       }},
      {"a click in the plot",
       [](Window& w) {
         const PlotGeometry& g = w.window->runState.geometry;
         QTest::mouseClick(w.window.get(), Qt::LeftButton, {},
                           QPoint(g.plotRect.left + 30, (g.plotRect.top + g.plotRect.bottom) / 2));
       }},
  };
  for (const auto& act : acts) {
    for (const Change& change : Changes()) {
      SCOPED_TRACE(std::string(act.name) + ", " + change.name);
      const std::string path = WriteOldWav("run.wav", change.count);
      Window w;
      OpenAndLook(w, path);
      const Shown before = ShownBy(w);
      change.make(path);
      act.act(w);
      ASSERT_EQ(w.dialogs.messages.size(), 1u);
      EXPECT_EQ(w.dialogs.messages[0].text,
                std::string(kFileReadError) + "\ncannot read '" + path + "': " + change.detail);
      EXPECT_EQ(ShownBy(w), before);
      std::filesystem::remove(path);
    }
  }
}

// Changed after the open and before its index was handed to the window: the index may hold
// some of each content, so nothing of it is shown; the window is as without the recording.
TEST_F(WindowFileChange, AFileChangedWhileItIsReadForTheWindowIsNotShown) {
  for (const std::size_t count : {std::size_t{200'000}, std::size_t{1'300'000}}) {
    SCOPED_TRACE(count);
    const std::string path = WriteOldWav("run.wav", count);
    Window w;
    ASSERT_TRUE(w.ShowActive());
    w.dialogs.answers = {path};
    // The index is handed over by a queued call, which no event has run yet.
    w.ui().openButton->click();
    {
      std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
      file.seekp(44 + 400);
      file.write("\0\0\0\x41", 4);
    }
    ASSERT_TRUE(Eventually([&] { return !w.dialogs.messages.empty(); }));
    EXPECT_EQ(w.dialogs.messages[0].text,
              std::string(kFileReadError) + "\ncannot read '" + path + "': " + kChangedInPlace);
    EXPECT_FALSE(w.window->runState.settings.hasData);
    EXPECT_EQ(w.window->openedFile, nullptr);
    EXPECT_EQ(w.window->loadedFilePath, "");
    QTest::qWait(static_cast<int>(kChangeCheckInterval.count()) * 2);
    EXPECT_EQ(w.dialogs.messages.size(), 1u);
  }
}

// A file followed while its recorder wrote it is checked from the moment the recorder let
// go: what it left is the file, and a cut after that is told once, as for any file.
TEST_F(WindowFileChange, AFollowedFileIsCheckedOnceItsRecorderLetGo) {
  const std::string path = PathOf("live.wav");
  const auto writer = StartRecorder("live.wav");
  ASSERT_NE(writer, nullptr);
  const std::vector<double> samples(30'000, 1.5);
  ASSERT_TRUE(writer->Append(samples.data(), 10'000) && writer->Checkpoint());
  Window w;
  ASSERT_TRUE(w.ShowActive());
  ASSERT_TRUE(OpenAndWait(w, path));
  ASSERT_TRUE(w.window->openedFile->following());
  ASSERT_TRUE(writer->Append(samples.data(), 20'000) && writer->Finish());
  ASSERT_TRUE(Eventually([&] { return !w.window->openedFile->following(); }));
  QTest::qWait(static_cast<int>(kChangeCheckInterval.count()) * 2);
  EXPECT_TRUE(w.dialogs.messages.empty());
  EXPECT_TRUE(w.ui().zoomInButton->isEnabled());

  std::filesystem::resize_file(path, 1000);
  ASSERT_TRUE(Eventually([&] { return !w.dialogs.messages.empty(); }, 3000));
  EXPECT_EQ(w.dialogs.messages[0].text,
            std::string(kFileReadError) + "\ncannot read '" + path + "': " + kBecameShorter);
  EXPECT_FALSE(w.ui().zoomInButton->isEnabled());
  QTest::qWait(static_cast<int>(kChangeCheckInterval.count()) * 2);
  EXPECT_EQ(w.dialogs.messages.size(), 1u);
}

// Moved, removed or given a second name, the file shown is still the same one: nothing is
// said and the view goes on.
TEST_F(WindowFileChange, AFileThatDidNotChangeIsNeverSpokenOf) {
  const struct {
    const char* name;
    std::function<void(const std::string& path)> make;
  } cases[] = {
      {"untouched", [](const std::string&) {}},
      {"renamed away",
       [](const std::string& path) { std::filesystem::rename(path, path + ".moved"); }},
      {"removed", [](const std::string& path) { std::filesystem::remove(path); }},
      {"linked under another name",
       [](const std::string& path) { std::filesystem::create_hard_link(path, path + ".link"); }},
  };
  std::vector<std::unique_ptr<Window>> windows;
  std::vector<Shown> before;
  for (const auto& c : cases) {
    const std::string name = "kept-" + std::to_string(windows.size()) + ".wav";
    const std::string path = WriteOldWav(name.c_str(), 1'300'000);
    windows.push_back(std::make_unique<Window>());
    OpenAndLook(*windows.back(), path);
    before.push_back(ShownBy(*windows.back()));
    c.make(path);
  }
  QTest::qWait(static_cast<int>(kChangeCheckInterval.count()) * 3);
  for (std::size_t i = 0; i < windows.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    Window& w = *windows[i];
    ASSERT_TRUE(w.ShowActive());
    w.ui().zoomOutButton->click();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_TRUE(w.dialogs.messages.empty());
    EXPECT_EQ(w.window->runState.zoom.zoomLevel, before[i].zoomLevel - 1);
    EXPECT_EQ(w.window->runState.cursor.cursorSample, before[i].cursor + 1);
    EXPECT_NE(Image(w), before[i].image);
  }
}

}  // namespace
}  // namespace ktv
