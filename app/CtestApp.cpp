#include "app/CtestApp.h"

#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/CtestDlg.h"
#include "app/FolderMemory.h"
#include "app/UserDialogs.h"
#include "app/ViewerOptions.h"
#include "device/backends/libftdi/LibFtdiDriver.h"
#include "device/backends/simulated/SimulatedDriver.h"

namespace ktv {

namespace {

// The title line shows the full path, as after the Open dialog.
std::string FullPath(const std::string& path) {
  std::error_code error;
  const std::filesystem::path full = std::filesystem::absolute(path, error);
  return error ? path : full.lexically_normal().string();
}

}  // namespace

CtestApp::CtestApp(int& argc, char** argv) : argc_(argc), argv_(argv) {}

// The window goes first: it uses everything else.
CtestApp::~CtestApp() {
  window_.reset();
}

int CtestApp::Run() {
  InitInstance();
  return exitCode_;
}

bool CtestApp::InitInstance() {
  if (Start()) {
    window_->exec();
  }
  return false;
}

bool CtestApp::Start() {
  for (int i = 1; i < argc_ && std::string(argv_[i]) != "--"; ++i) {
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
  // The bytes as given: a file name need not be valid UTF-8.
  std::vector<std::string> args(argv_ + 1, argv_ + argc_);
  ViewerOptions options;
  std::string error;
  if (!ParseViewerOptions(args, options, error)) {
    std::fprintf(stderr, "ktv58-viewer: %s\n%s", error.c_str(), ViewerUsage().c_str());
    exitCode_ = 2;
    return false;
  }

  // The settings file: ~/.config/ktv58/ktv58-viewer.conf
  QCoreApplication::setOrganizationName(QStringLiteral("ktv58"));
  QCoreApplication::setApplicationName(QStringLiteral("ktv58-viewer"));
  settings_ = std::make_unique<QSettings>();
  folders_ = std::make_unique<FolderMemory>(*settings_);
  dialogs_ = std::make_unique<QtUserDialogs>();

  // The library is loaded once, by the backend; the start-up check reads that load's outcome.
  std::function<bool(std::string&)> driverCheck = [](std::string&) { return true; };
  if (options.simulate) {
    backend_ = std::make_unique<SimulatedDriver>(options.simulation, clock_);
  } else {
    std::string loadError;
    backend_ = MakeLibFtdiDriver(loadError);
    if (!backend_) {
      // Nothing will reach it: without the library every control stays disabled.
      backend_ = std::make_unique<SimulatedDriver>(SimulationSetup{}, clock_);
      driverCheck = [loadError](std::string& reason) {
        reason = loadError;
        return false;
      };
    }
  }
  window_ = std::make_unique<CtestDlg>(
      WindowServices{Driver{*backend_, clock_}, *dialogs_, *folders_, driverCheck});
  window_->OnInitDialog();
  // exec() makes a dialog modal only when it is not shown yet.
  window_->setWindowModality(Qt::ApplicationModal);
  window_->show();
  if (!options.file.empty()) {
    // Opened from the window's own event loop, as a click on Open would be.
    QTimer::singleShot(0, window_.get(), [this, path = FullPath(options.file)] {
      if (!window_->OpenFile(path)) {
        // Only without the driver library: every control stays disabled then.
        std::fprintf(stderr, "ktv58-viewer: %s not opened: the window is disabled\n", path.c_str());
      }
    });
  }
  return true;
}

}  // namespace ktv
