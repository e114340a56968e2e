#pragma once

#include <QApplication>
#include <QSettings>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "device/Clock.h"
#include "device/Ftd2xx.h"

namespace ktv {

class CtestDlg;
class FolderMemory;
class QtUserDialogs;
struct ViewerOptions;

// The application, the program's composition root: owns QApplication, reads
// the command line, builds the driver backend through the factory the tool
// uses too, and runs the main window until it closes. --help and --version
// are answered before any window system is needed.
class CtestApp {
 public:
  // What the program prints goes to out (help, version) and err (usage errors).
  CtestApp(int& argc, char** argv, std::FILE* out = stdout, std::FILE* err = stderr);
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
  // The arguments as given, without the program's name.
  std::vector<std::string> Arguments() const;
  // Prints what --help or --version asks for; false when they were not given.
  bool Answered(const ViewerOptions& options);

  int& argc_;
  char** argv_;
  std::FILE* out_;
  std::FILE* err_;
  std::unique_ptr<QApplication> app_;
  std::unique_ptr<Clock> clock_;
  std::unique_ptr<QtUserDialogs> dialogs_;
  std::unique_ptr<QSettings> settings_;
  std::unique_ptr<FolderMemory> folders_;
  std::unique_ptr<Ftd2xx> backend_;
  std::unique_ptr<CtestDlg> window_;
  int exitCode_ = 0;
};

}  // namespace ktv
