#pragma once

// A main window on the simulated driver and scripted dialogs, with settings in
// a file of its own (by default a fresh one), started up but not shown unless a
// test shows it.

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <string>

#include "app/CtestDlg.h"
#include "app/FolderMemory.h"
#include "device/Clock.h"
#include "device/DriverBackend.h"
#include "device/backends/simulated/SimulatedDriver.h"
#include "device/backends/simulated/SimulationSetup.h"
#include "tests/app/ScriptedDialogs.h"
#include "ui_CtestDlg.h"

namespace ktv::test {

// The system calls of the window's writers, passed to `target` (the system's unless a test
// puts its own there before it saves).
class RelayFileOperations final : public FileOperations {
 public:
  FileOperations* target = &SystemFileOperations();

  int Open(const char* path, int flags, mode_t mode) override {
    return target->Open(path, flags, mode);
  }
  ssize_t Write(int fd, const void* data, std::size_t size) override {
    return target->Write(fd, data, size);
  }
  ssize_t WriteAt(int fd, const void* data, std::size_t size, off_t offset) override {
    return target->WriteAt(fd, data, size, offset);
  }
  int SyncData(int fd) override { return target->SyncData(fd); }
  int Sync(int fd) override { return target->Sync(fd); }
  int Truncate(int fd, off_t length) override { return target->Truncate(fd, length); }
  int Link(int fd, const char* path) override { return target->Link(fd, path); }
  int Rename(const char* from, const char* to) override { return target->Rename(from, to); }
  int Unlink(const char* path) override { return target->Unlink(path); }
  int Close(int fd) override { return target->Close(fd); }
};

class Window {
 public:
  explicit Window(const std::string& simulation = "", bool driverPresent = true,
                  const QString& settingsFile = {})
      : clock_(MakeBackendClock(ParsedSetup(simulation))),
        settings(settingsFile.isEmpty() ? settingsDir_.filePath("viewer.conf") : settingsFile,
                 QSettings::IniFormat),
        folders(settings),
        driver_(ParsedSetup(simulation), *clock_) {
    window = std::make_unique<CtestDlg>(
        WindowServices{Driver{driver_, *clock_}, dialogs, folders,
                       driverPresent ? std::string() : DriverMissingMessage("not loaded"), files});
    window->OnInitDialog();
  }

  Ui::CtestDlg& ui() { return window->Controls(); }

  // Shown and made the active window, so keys reach it; whether it became active.
  bool ShowActive() {
    window->show();
    QApplication::setActiveWindow(window.get());
    return QTest::qWaitForWindowActive(window.get());
  }

  // A recording as a finished run leaves it.
  void Record(const std::vector<double>& values, int32_t clockDivider = 1) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      window->runState.samples[i] = values[i];
    }
    window->runState.settings.clockDivider = clockDivider;
    window->runState.settings.sampleCount = static_cast<int32_t>(values.size());
    window->runState.settings.hasData = true;
    BuildZoomLadder(window->runState.zoom, static_cast<uint32_t>(values.size()),
                    window->runState.geometry.columnCount());
    window->RedrawAll();
    window->SetControlsEnabled(true);
  }

  // Steady, as the program's; with pace=max the simulated time runs only by the waits.
  std::unique_ptr<Clock> clock_;
  ScriptedDialogs dialogs;
  RelayFileOperations files;

 private:
  QTemporaryDir settingsDir_;

 public:
  QSettings settings;
  FolderMemory folders;

 private:
  static SimulationSetup ParsedSetup(const std::string& text) {
    SimulationSetup setup = DefaultSimulationSetup();
    std::string error;
    if (text == "none") {
      setup = SimulationSetup{};
    } else if (!text.empty()) {
      setup = SimulationSetup{};
      ParseSimulationSetup(text, setup, error);
    }
    return setup;
  }
  SimulatedDriver driver_;

 public:
  std::unique_ptr<CtestDlg> window;
};

}  // namespace ktv::test
