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
#include "device/DriverBackend.h"

namespace ktv {

namespace {

// The title line shows the full path, as after the Open dialog.
std::string FullPath(const std::string& path) {
  std::error_code error;
  const std::filesystem::path full = std::filesystem::absolute(path, error);
  return error ? path : full.lexically_normal().string();
}

}  // namespace

CtestApp::CtestApp(int& argc, char** argv, std::FILE* out, std::FILE* err)
    : argc_(argc), argv_(argv), out_(out), err_(err) {}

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

std::vector<std::string> CtestApp::Arguments() const {
  // The bytes as given: a file name need not be valid UTF-8.
  return std::vector<std::string>(argv_ + 1, argv_ + argc_);
}

bool CtestApp::Answered(const ViewerOptions& options) {
  if (options.help) {
    std::fputs(ViewerUsage().c_str(), out_);
  } else if (options.version) {
    std::fprintf(out_, "%s\n", kViewerVersionLine);
  }
  return options.help || options.version;
}

bool CtestApp::Start() {
  ViewerOptions options;
  std::string error;
  // Asked before Qt starts, so no display is needed; anything else on the line
  // (Qt's own options included) is read once Qt has taken its own.
  if (ParseViewerOptions(Arguments(), options, error) && Answered(options)) {
    return false;
  }
  app_ = std::make_unique<QApplication>(argc_, argv_);
  options = ViewerOptions{};
  if (!ParseViewerOptions(Arguments(), options, error)) {
    std::fprintf(err_, "ktv58-viewer: %s\n%s", error.c_str(), ViewerUsage().c_str());
    exitCode_ = 2;
    return false;
  }
  if (Answered(options)) {
    return false;
  }

  // The settings file: ~/.config/ktv58/ktv58-viewer.conf
  QCoreApplication::setOrganizationName(QStringLiteral("ktv58"));
  QCoreApplication::setApplicationName(QStringLiteral("ktv58-viewer"));
  settings_ = std::make_unique<QSettings>();
  folders_ = std::make_unique<FolderMemory>(*settings_);
  dialogs_ = std::make_unique<QtUserDialogs>();

  // Built as the tool builds it; the library is loaded once, here, and the
  // start-up check shows this load's outcome.
  clock_ = MakeBackendClock(options.simulation);
  std::string driverMissing;
  backend_ = MakeDriverBackend(options.simulation, *clock_, driverMissing);
  if (!backend_) {
    // No instruments: nothing reaches it, as without the library every control stays disabled.
    std::string unused;
    backend_ = MakeDriverBackend(SimulationSetup{}, *clock_, unused);
  }
  window_ = std::make_unique<CtestDlg>(
      WindowServices{Driver{*backend_, *clock_}, *dialogs_, *folders_, driverMissing});
  window_->OnInitDialog();
  // exec() makes a dialog modal only when it is not shown yet.
  window_->setWindowModality(Qt::ApplicationModal);
  window_->show();
  if (!options.file.empty()) {
    // Opened from the window's own event loop, as a click on Open would be.
    QTimer::singleShot(0, window_.get(), [this, path = FullPath(options.file)] {
      if (!window_->OpenFile(path)) {
        // Only without the driver library: every control stays disabled then.
        std::fprintf(err_, "ktv58-viewer: %s not opened: the window is disabled\n", path.c_str());
      }
    });
  }
  return true;
}

}  // namespace ktv
