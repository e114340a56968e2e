// The program as main() starts it, up to the window's modal loop, on Qt's
// offscreen platform and with the system's own message boxes. Each test makes
// its own QApplication through the program, so this test program has none.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/CtestApp.h"
#include "app/CtestDlg.h"
#include "app/ViewerOptions.h"
#include "files/WaveformFile.h"
#include "tests/app/Eventually.h"
#include "ui_CtestDlg.h"

namespace ktv {
namespace {

class ViewerStart : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings file goes here, not into the user's home.
    setenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8().constData(), 1);
    AcquisitionSettings settings;
    settings.clockDivider = 2;
    settings.sampleCount = 4;
    const double values[] = {1.0, 2.0, 3.0, 4.0};
    std::string message;
    ASSERT_TRUE(WriteWaveformFile(PathOf("run.zdw"), settings, values, message));
  }

  // The program with this command line; argc and argv live as long as it.
  std::unique_ptr<CtestApp> Program(const std::vector<std::string>& commandLine,
                                    std::FILE* out = stdout, std::FILE* err = stderr) {
    arguments = commandLine;
    argv.clear();
    for (std::string& argument : arguments) {
      argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    argc = static_cast<int>(arguments.size());
    return std::make_unique<CtestApp>(argc, argv.data(), out, err);
  }
  // ktv58-viewer -platform offscreen --simulate ARGS...
  CtestApp& Launch(const std::vector<std::string>& args) {
    std::vector<std::string> commandLine = {"ktv58-viewer", "-platform", "offscreen", "--simulate"};
    commandLine.insert(commandLine.end(), args.begin(), args.end());
    app = Program(commandLine);
    EXPECT_TRUE(app->Start());
    // Every message box is read and closed, so none can hold the test.
    boxWatch = std::make_unique<QTimer>();
    QObject::connect(boxWatch.get(), &QTimer::timeout, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        boxes.push_back({box->text().toStdString(), box->windowTitle().toStdString()});
        box->accept();
      }
    });
    boxWatch->start(10);
    return *app;
  }
  std::string Title() const { return app->Window()->QDialog::windowTitle().toStdString(); }
  std::string PathOf(const char* name) const { return dir.filePath(name).toStdString(); }

  QTemporaryDir dir;
  std::vector<std::string> arguments;
  std::vector<char*> argv;
  int argc = 0;
  std::unique_ptr<CtestApp> app;
  std::unique_ptr<QTimer> boxWatch;
  struct Box {
    std::string text;
    std::string caption;
  };
  std::vector<Box> boxes;
};

TEST_F(ViewerStart, FileArgumentIsLoadedAsOpenLoadsIt) {
  // A relative name: the title shows the full path, as after the Open dialog.
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path().toStdString());
  Launch({"run.zdw"});
  std::filesystem::current_path(previous);
  CtestDlg& window = *app->Window();
  EXPECT_TRUE(window.isVisible());
  // Shown before its modal loop runs, the window is still the modal one.
  EXPECT_EQ(QGuiApplication::modalWindow(), window.windowHandle());
  const std::string expected =
      "KTV58 Viewer v2.0 - " + PathOf("run.zdw") + " [ Sampling: 25kHz, 4  Trigger: None ]";
  test::Eventually([&] { return Title() == expected; });
  EXPECT_EQ(Title(), expected);
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(window.runState.settings.hasData);
  EXPECT_EQ(window.loadedFilePath, PathOf("run.zdw"));
  EXPECT_EQ(window.Controls().countEdit->text(), "4");
  EXPECT_EQ(window.Controls().dcReadout->text(), "2.50000 V");
  EXPECT_TRUE(window.Controls().saveButton->isEnabled());
  EXPECT_TRUE(window.CloseAllowed());
  // The dialogs' folder is kept where the program finds it at its next start.
  EXPECT_EQ(QSettings().fileName(), dir.filePath("config/ktv58/ktv58-viewer.conf"));
}

TEST_F(ViewerStart, BadFileShowsTheReadersBoxAndTheWindowStaysUsable) {
  std::ofstream(PathOf("bad.zdw"), std::ios::binary) << "too short";
  Launch({"--", PathOf("bad.zdw")});
  test::Eventually([&] { return !boxes.empty(); });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "ファイルフォーマットエラーです\ncannot read '" + PathOf("bad.zdw") +
                               "': it is shorter than the 256-byte header");
  EXPECT_EQ(boxes[0].caption, "KTV58 Viewer");
  CtestDlg& window = *app->Window();
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(Title(), "KTV58 Viewer v2.0");
  EXPECT_FALSE(window.runState.settings.hasData);
  EXPECT_TRUE(window.Controls().openButton->isEnabled());
  EXPECT_TRUE(window.CloseAllowed());
}

// Linux file names are bytes; one that is not UTF-8 still opens.
TEST_F(ViewerStart, FileArgumentIsTakenAsBytes) {
  const std::string name = PathOf("run") + "\xff.zdw";
  std::filesystem::copy_file(PathOf("run.zdw"), name);
  Launch({name});
  CtestDlg& window = *app->Window();
  test::Eventually([&] { return window.runState.settings.hasData; });
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(window.loadedFilePath, name);
}

// What the program prints to its two streams while it starts.
class Streams {
 public:
  Streams()
      : out_(open_memstream(&outText_, &outSize_)), err_(open_memstream(&errText_, &errSize_)) {}
  ~Streams() {
    Close();
    std::free(outText_);
    std::free(errText_);
  }
  std::FILE* out() { return out_; }
  std::FILE* err() { return err_; }
  std::string Out() { return Close(), std::string(outText_, outSize_); }
  std::string Err() { return Close(), std::string(errText_, errSize_); }

 private:
  void Close() {
    for (std::FILE** stream : {&out_, &err_}) {
      if (*stream != nullptr) {
        std::fclose(*stream);
        *stream = nullptr;
      }
    }
  }
  char* outText_ = nullptr;
  char* errText_ = nullptr;
  std::size_t outSize_ = 0;
  std::size_t errSize_ = 0;
  std::FILE* out_;
  std::FILE* err_;
};

// The command line answered or refused before any window: help and version on
// stdout with 0 and without Qt started, usage errors on stderr with 2.
TEST_F(ViewerStart, HelpVersionAndUsageErrorsEndTheProgramBeforeTheWindow) {
  const std::string usage = ViewerUsage();
  const struct {
    std::vector<std::string> args;
    int exitCode;
    std::string out, err;
    bool qtStarted;
  } cases[] = {
      {{"--help"}, 0, usage, "", false},
      {{"-h", "--version"}, 0, usage, "", false},
      {{"--version"}, 0, "KTV58 Viewer Version 2.0\n", "", false},
      // Qt's own options are not in the way.
      {{"-platform", "offscreen", "--version", "--help"},
       0,
       "KTV58 Viewer Version 2.0\n",
       "",
       false},
      {{"--simulate=bogus", "--help"}, 0, usage, "", false},
      {{"-platform", "offscreen", "--simulate", "--simulate=serial=7"},
       2,
       "",
       "ktv58-viewer: --simulate given twice\n" + usage,
       true},
      {{"-platform", "offscreen", "--simulate=bogus"},
       2,
       "",
       "ktv58-viewer: --simulate: bad item 'bogus': expected KEY=VALUE\n" + usage,
       true},
      {{"-platform", "offscreen", "--frame"},
       2,
       "",
       "ktv58-viewer: unknown argument: --frame\n" + usage,
       true},
      {{"-platform", "offscreen", "a.zdw", "b.zdw"},
       2,
       "",
       "ktv58-viewer: only one file can be opened: b.zdw\n" + usage,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    std::vector<std::string> commandLine = {"ktv58-viewer"};
    commandLine.insert(commandLine.end(), c.args.begin(), c.args.end());
    Streams streams;
    app = Program(commandLine, streams.out(), streams.err());
    EXPECT_FALSE(app->Start());
    EXPECT_EQ(app->ExitCode(), c.exitCode);
    EXPECT_EQ(app->Window(), nullptr);
    EXPECT_EQ(QCoreApplication::instance() != nullptr, c.qtStarted);
    EXPECT_EQ(streams.Out(), c.out);
    EXPECT_EQ(streams.Err(), c.err);
    app.reset();
  }
}

// The window runs on the backend the factory builds for its --simulate setup.
TEST_F(ViewerStart, SimulatedInstrumentsAreTheOnesTheSetupNames) {
  Streams streams;
  app = Program({"ktv58-viewer", "-platform", "offscreen", "--simulate=serial=7;serial=8"},
                streams.out(), streams.err());
  ASSERT_TRUE(app->Start());
  CtestDlg& window = *app->Window();
  EXPECT_TRUE(window.Controls().searchButton->isEnabled());
  std::string message;
  ASSERT_TRUE(window.FillSerialList(message)) << message;
  ASSERT_EQ(window.Controls().serialList->count(), 2);
  EXPECT_EQ(window.Controls().serialList->itemText(0), "7");
  EXPECT_EQ(window.Controls().serialList->itemText(1), "8");
  EXPECT_EQ(streams.Err(), "");
}

}  // namespace
}  // namespace ktv
