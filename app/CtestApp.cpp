#include "app/CtestApp.h"

#include <cstdio>
#include <string>
#include <vector>

#include "app/CtestDlg.h"
#include "app/UserDialogs.h"
#include "app/ViewerOptions.h"
#include "device/Clock.h"
#include "device/LibFtdiDriver.h"
#include "device/SimulatedDriver.h"

namespace ktv {

CtestApp::CtestApp(int& argc, char** argv) : argc_(argc), argv_(argv) {}

CtestApp::~CtestApp() = default;

int CtestApp::Run() {
  InitInstance();
  return exitCode_;
}

bool CtestApp::InitInstance() {
  for (int i = 1; i < argc_; ++i) {
    const std::string arg = argv_[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(ViewerUsage().c_str(), stdout);
      return false;
    }
    if (arg == "--version") {
      std::puts("KTV58 Viewer Version 2.0");
      return false;
    }
  }
  // Qt takes its own options (-platform and the like) out of argv first.
  app_ = std::make_unique<QApplication>(argc_, argv_);
  std::vector<std::string> args;
  const QStringList arguments = QCoreApplication::arguments();
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    args.push_back(arguments[i].toStdString());
  }
  ViewerOptions options;
  std::string error;
  if (!ParseViewerOptions(args, options, error)) {
    std::fprintf(stderr, "ktv58-viewer: %s\n%s", error.c_str(), ViewerUsage().c_str());
    exitCode_ = 2;
    return false;
  }

  SteadyClock clock;
  QtUserDialogs dialogs;
  std::unique_ptr<Ftd2xx> backend;
  std::function<bool(std::string&)> driverCheck;
  if (options.simulate) {
    backend = std::make_unique<SimulatedDriver>(options.simulation, clock);
    driverCheck = [](std::string&) { return true; };
  } else {
    std::string loadError;
    backend = MakeLibFtdiDriver(loadError);
    driverCheck = [](std::string& reason) { return DriverLibraryAvailable(reason); };
    if (!backend) {
      // Nothing will reach it: without the library every control stays disabled.
      backend = std::make_unique<SimulatedDriver>(SimulationSetup{}, clock);
      driverCheck = [loadError](std::string& reason) {
        reason = loadError;
        return false;
      };
    }
  }
  CtestDlg window(WindowServices{Driver{*backend, clock}, dialogs, driverCheck});
  window.OnInitDialog();
  window.exec();
  return false;
}

}  // namespace ktv
