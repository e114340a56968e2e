#pragma once

// A main window on the simulated driver and scripted dialogs, started up but
// not shown unless a test shows it.

#include <QApplication>
#include <memory>
#include <string>

#include "app/CtestDlg.h"
#include "device/Clock.h"
#include "device/SimulatedDriver.h"
#include "device/SimulationSetup.h"
#include "tests/app/ScriptedDialogs.h"
#include "ui_CtestDlg.h"

namespace ktv::test {

class Window {
 public:
  explicit Window(const std::string& simulation = "", bool driverPresent = true)
      : driver_(ParsedSetup(simulation), clock_) {
    window = std::make_unique<CtestDlg>(
        WindowServices{Driver{driver_, clock_}, dialogs, [driverPresent](std::string& reason) {
                         reason = "not loaded";
                         return driverPresent;
                       }});
    window->OnInitDialog();
  }

  Ui::CtestDlg& ui() { return window->Controls(); }

  // A recording as a finished run leaves it.
  void Record(const std::vector<double>& values, int32_t clockDivider = 1) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      window->samples[i] = values[i];
    }
    window->settings.clockDivider = clockDivider;
    window->settings.sampleCount = static_cast<int32_t>(values.size());
    window->settings.hasData = true;
    BuildZoomLadder(window->zoom, static_cast<uint32_t>(values.size()),
                    window->geometry.columnCount());
    window->RedrawAll();
    window->SetControlsEnabled(true);
  }

  SteadyClock clock_;
  ScriptedDialogs dialogs;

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
