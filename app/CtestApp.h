#pragma once

#include <QApplication>
#include <QSettings>
#include <memory>

#include "device/Clock.h"
#include "device/Ftd2xx.h"

namespace ktv {

class CtestDlg;
class FolderMemory;
class QtUserDialogs;

// The application: owns QApplication, reads the command line, builds the
// driver backend and runs the main window until it closes. --help and
// --version are answered before any window system is needed.
class CtestApp {
 public:
  CtestApp(int& argc, char** argv);
  ~CtestApp();

  // Exit code of the program.
  int Run();

  // Everything before the window's modal loop: the options, the window shown
  // and the file of the command line opened. False when the program ends here
  // (help, version, a usage error), with ExitCode() set.
  bool Start();
  int ExitCode() const { return exitCode_; }
  CtestDlg* Window() { return window_.get(); }

 private:
  // Builds the main window and runs it modally; false, as nothing follows it.
  bool InitInstance();

  int& argc_;
  char** argv_;
  std::unique_ptr<QApplication> app_;
  SteadyClock clock_;
  std::unique_ptr<QtUserDialogs> dialogs_;
  std::unique_ptr<QSettings> settings_;
  std::unique_ptr<FolderMemory> folders_;
  std::unique_ptr<Ftd2xx> backend_;
  std::unique_ptr<CtestDlg> window_;
  int exitCode_ = 0;
};

}  // namespace ktv
