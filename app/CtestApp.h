#pragma once

#include <QApplication>
#include <memory>

namespace ktv {

// The application: owns QApplication, reads the command line, builds the
// driver backend and runs the main window until it closes. --help and
// --version are answered before any window system is needed.
class CtestApp {
 public:
  CtestApp(int& argc, char** argv);
  ~CtestApp();

  // Exit code of the program.
  int Run();

 private:
  // Builds the main window and runs it modally; false, as nothing follows it.
  bool InitInstance();

  int& argc_;
  char** argv_;
  std::unique_ptr<QApplication> app_;
  int exitCode_ = 0;
};

}  // namespace ktv
