#pragma once

// Real USB through libftdi1, loaded at run time so the program starts (and
// can say what is missing) on a machine without it.

#include <memory>
#include <string>

#include "device/Ftd2xx.h"
#include "device/UsbSysfs.h"

namespace ktv {

inline constexpr char kLibFtdiName[] = "libftdi1.so.2";
// What the user sees when the driver library cannot be loaded.
inline constexpr char kDriverMissingMessage[] = "KTV-58がインストールできていません";
// That message, then why on a second line: the loader's reason.
std::string DriverMissingMessage(const std::string& reason);

// Where the system shows its USB devices; tests point these at a tree of their own.
struct UsbSystemPaths {
  std::string sysfs = kSysfsUsbDevices;
  std::string nodes = kUsbDeviceNodes;
};

// Loads and releases the library: the start-up check of the driver.
bool DriverLibraryAvailable(std::string& error, const std::string& library = kLibFtdiName);

// The backend, or null with the loader's reason in error.
std::unique_ptr<Ftd2xx> MakeLibFtdiDriver(std::string& error,
                                          const std::string& library = kLibFtdiName,
                                          const UsbSystemPaths& paths = {});

}  // namespace ktv
