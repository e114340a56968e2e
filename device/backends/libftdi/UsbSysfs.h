#pragma once

// The USB devices as the kernel shows them in sysfs: readable by every user,
// so a device we may not open can still be named and told apart.

#include <cstdint>
#include <string>
#include <vector>

namespace ktv {

inline constexpr char kSysfsUsbDevices[] = "/sys/bus/usb/devices";
inline constexpr char kUsbDeviceNodes[] = "/dev/bus/usb";

struct SysfsUsbDevice {
  std::string port;  // the kernel's name: bus-port, "1-2" or "1-1.4"
  int bus = 0;
  int address = 0;
  uint16_t vendor = 0;
  uint16_t product = 0;
  std::string manufacturer;
  std::string productName;  // the product string, "KTV-58"
  std::string serial;
  std::string driver;  // bound to interface 0, empty when none
};

// Every USB device under root (kSysfsUsbDevices), interfaces and hubs'
// ports left out, sorted by port.
std::vector<SysfsUsbDevice> ScanSysfsUsb(const std::string& root = kSysfsUsbDevices);

// "/dev/bus/usb/001/005" for bus 1, address 5 under nodeRoot.
std::string UsbDeviceNode(int bus, int address, const std::string& nodeRoot = kUsbDeviceNodes);

}  // namespace ktv
