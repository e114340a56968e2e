#pragma once

// Every FTDI device (vendor 0403) on the bus, whatever its product ID, with
// the strings that tell a KTV-58 apart. A device that cannot be opened is
// kept, named from sysfs, with libusb's reason.

#include <string>
#include <vector>

#include "device/Ktv58Protocol.h"
#include "device/backends/libftdi/LibFtdiLibrary.h"

namespace ktv {

struct FtdiBusDevice {
  libusb_device* dev = nullptr;  // referenced while the enumeration lives
  int bus = 0;
  int address = 0;
  uint16_t product = 0;
  std::string port;  // sysfs name ("1-2"), empty when sysfs does not show it
  std::string description;
  std::string serial;
  // libusb's error when the device could not be opened to read its
  // strings (they then come from sysfs); 0 when they were read over USB.
  int openError = 0;
};

class FtdiEnumeration {
 public:
  FtdiEnumeration(const LibFtdiApi& api, ftdi_context* context, const std::string& sysfsRoot);
  ~FtdiEnumeration();
  FtdiEnumeration(const FtdiEnumeration&) = delete;
  FtdiEnumeration& operator=(const FtdiEnumeration&) = delete;

  std::vector<FtdiBusDevice> devices;
  // libusb's error when the bus itself could not be listed (devices is empty
  // then for that reason, not because nothing is attached); 0 otherwise.
  int busError = 0;

 private:
  const LibFtdiApi& api_;
};

// "KTV-58 1001 on USB 1-2 cannot be opened: ...; fix: ..." for a device
// whose openError is set.
std::string OpenProblemText(const FtdiBusDevice& device, const std::string& nodeRoot);

}  // namespace ktv
