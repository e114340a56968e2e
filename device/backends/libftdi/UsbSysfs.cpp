/*
 * Lists USB devices from a sysfs-style folder: each entry that is a device has its attribute files
 * read as one line of text, the numbers parsed, and the result added to a list sorted by port
 * name. A missing attribute does not stop the scan; it shows up as an empty string or a failed
 * number.
 */
#include "device/backends/libftdi/UsbSysfs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace ktv {
namespace {

namespace fs = std::filesystem;

std::string ReadAttribute(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
    line.pop_back();
  return line;
}

// Gives -1 for empty text or when anything follows the number, so "12x" is refused whole instead
// of read as 12. In base 16, "0403" gives 1027.
long ParseNumber(const std::string& text, int base) {
  if (text.empty())
    return -1;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, base);
  return end != nullptr && *end == '\0' ? value : -1;
}

}  // namespace

std::vector<SysfsUsbDevice> ScanSysfsUsb(const std::string& root) {
  std::vector<SysfsUsbDevice> devices;
  // The forms with an error code throw nothing: a folder that cannot be read
  // ends the scan with what it found.
  std::error_code error;
  for (fs::directory_iterator it(root, error); !error && it != fs::directory_iterator();
       it.increment(error)) {
    const fs::path dir = it->path();
    const std::string name = dir.filename().string();
    // Interfaces carry a ':' in their name; devices have idVendor.
    std::error_code missing;
    if (name.find(':') != std::string::npos || !fs::exists(dir / "idVendor", missing))
      continue;
    SysfsUsbDevice device;
    device.port = name;
    device.bus = static_cast<int>(ParseNumber(ReadAttribute(dir / "busnum"), 10));
    device.address = static_cast<int>(ParseNumber(ReadAttribute(dir / "devnum"), 10));
    // A missing or malformed ID is -1 here and becomes 0xFFFF in the 16-bit field, while a bad bus
    // or address stays -1.
    device.vendor = static_cast<uint16_t>(ParseNumber(ReadAttribute(dir / "idVendor"), 16));
    device.product = static_cast<uint16_t>(ParseNumber(ReadAttribute(dir / "idProduct"), 16));
    device.manufacturer = ReadAttribute(dir / "manufacturer");
    device.productName = ReadAttribute(dir / "product");
    device.serial = ReadAttribute(dir / "serial");
    const fs::path driver = dir / (name + ":1.0") / "driver";
    std::error_code unbound;
    // The link's target ends in the driver's name; with no link the field stays empty.
    if (fs::is_symlink(driver, unbound))
      device.driver = fs::read_symlink(driver, unbound).filename().string();
    devices.push_back(std::move(device));
  }
  // Text order, so "1-10" comes before "1-2".
  std::sort(devices.begin(), devices.end(),
            [](const SysfsUsbDevice& a, const SysfsUsbDevice& b) { return a.port < b.port; });
  return devices;
}

std::string UsbDeviceNode(int bus, int address, const std::string& nodeRoot) {
  char tail[16];
  std::snprintf(tail, sizeof tail, "/%03d/%03d", bus, address);
  return nodeRoot + tail;
}

}  // namespace ktv
