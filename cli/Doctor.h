#pragma once

// The checks of `ktv58 doctor`: what stands between a plugged-in KTV-58 and
// a recording on Linux, one line each, with the fix for every problem.

#include <string>
#include <vector>

#include "cli/Commands.h"
#include "device/backends/libftdi/LibFtdiDriver.h"

namespace ktv {

struct DoctorSetup {
  std::string library = kLibFtdiName;
  UsbSystemPaths usb;
  // Where udev reads rules from (udev(7)), then where it does not but an
  // install under /usr/local may have put one.
  std::vector<std::string> ruleFolders = {"/etc/udev/rules.d", "/run/udev/rules.d",
                                          "/usr/local/lib/udev/rules.d", "/usr/lib/udev/rules.d",
                                          "/lib/udev/rules.d"};
  std::vector<std::string> unreadFolders = {"/usr/local/etc/udev/rules.d"};
  std::string ruleName = "60-ktv58.rules";
};

// True when one rule line gives the seat's user access to every KTV-58 of
// vendor 0403, whatever its product ID.
bool RuleCoversKtv58(const std::string& rules);

// Prints the report on io.out; 0 when a KTV-58 can be opened and its
// calibration read, 1 otherwise.
int RunDoctor(const DoctorSetup& setup, CliIo& io);

}  // namespace ktv
