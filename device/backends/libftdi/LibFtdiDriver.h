#pragma once

// Real USB through libftdi1, loaded at run time so the program starts (and
// can say what is missing) on a machine without it.

#include <memory>
#include <string>

#include "device/Ftd2xx.h"
#include "device/backends/libftdi/UsbSysfs.h"

namespace ktv {

inline constexpr char kLibFtdiName[] = "libftdi1.so.2";

// Where the system shows its USB devices; tests point these at a tree of their own.
struct UsbSystemPaths {
  std::string sysfs = kSysfsUsbDevices;
  std::string nodes = kUsbDeviceNodes;
};

class LibFtdiLibrary;

// The backend, or null with the loader's reason in error. The library stays
// loaded while the backend lives.
std::unique_ptr<Ftd2xx> MakeLibFtdiDriver(std::string& error,
                                          const std::string& library = kLibFtdiName,
                                          const UsbSystemPaths& paths = {});
// The backend on a library loaded already (LibFtdiLibrary::Load), which it keeps.
std::unique_ptr<Ftd2xx> MakeLibFtdiDriver(std::unique_ptr<LibFtdiLibrary> library,
                                          const UsbSystemPaths& paths = {});

}  // namespace ktv
