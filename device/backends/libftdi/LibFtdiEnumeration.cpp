/*
 * Walks libusb's device list, keeps the entries with FTDI's vendor ID and fills in their strings,
 * over USB where the device opens and from sysfs where it does not. The constructor does all of
 * this, and callers then read devices and busError. Each kept entry holds its own libusb reference
 * until the destructor drops it, so the device pointers outlive the freed list but not the
 * enumeration. OpenProblemText turns an entry's recorded error into a message with a remedy.
 */
#include "device/backends/libftdi/LibFtdiEnumeration.h"

#include "device/backends/libftdi/UsbSysfs.h"

namespace ktv {
namespace {

constexpr int kUsbStringBytes = 256;    // a USB string descriptor never needs more
constexpr int kStringsOpenFailed = -4;  // ftdi_usb_get_strings2: libusb_open() failed

}  // namespace

FtdiEnumeration::FtdiEnumeration(const LibFtdiApi& api, ftdi_context* context,
                                 const std::string& sysfsRoot)
    : api_(api) {
  libusb_device** list = nullptr;
  const ssize_t count = api.getDeviceList(context->usb_ctx, &list);
  if (count < 0) {
    busError = static_cast<int>(count);
    return;
  }
  std::vector<SysfsUsbDevice> sysfs;
  bool sysfsScanned = false;
  for (ssize_t i = 0; i < count; ++i) {
    libusb_device* dev = list[i];
    libusb_device_descriptor descriptor{};
    if (api.getDeviceDescriptor(dev, &descriptor) < 0 || descriptor.idVendor != kFtdiVendorId)
      continue;
    FtdiBusDevice device;
    device.dev = api.refDevice(dev);
    device.bus = api.busNumber(dev);
    device.address = api.deviceAddress(dev);
    device.product = descriptor.idProduct;
    // Scanned at the first FTDI device, so a bus without one costs no sysfs walk; later devices
    // reuse the result.
    if (!sysfsScanned) {
      sysfs = ScanSysfsUsb(sysfsRoot);
      sysfsScanned = true;
    }
    const SysfsUsbDevice* shown = nullptr;
    for (const SysfsUsbDevice& candidate : sysfs) {
      // The bus and address pair is what links a libusb device to its sysfs entry.
      if (candidate.bus == device.bus && candidate.address == device.address)
        shown = &candidate;
    }
    if (shown != nullptr)
      device.port = shown->port;
    char description[kUsbStringBytes] = {};
    char serial[kUsbStringBytes] = {};
    int result = api.getStrings(context, dev, nullptr, 0, description, sizeof description, serial,
                                sizeof serial);
    if (result < 0 && result != kStringsOpenFailed) {
      // A device without a serial string still has a description.
      serial[0] = '\0';
      result =
          api.getStrings(context, dev, nullptr, 0, description, sizeof description, nullptr, 0);
    }
    if (result == kStringsOpenFailed) {
      // Ask libusb itself why: no permission reads differently from busy.
      libusb_device_handle* handle = nullptr;
      device.openError = api.usbOpen(dev, &handle);
      // An open that succeeds now must still leave openError nonzero, because 0 tells callers the
      // strings were read over USB.
      if (device.openError == 0) {
        api.usbClose(handle);
        device.openError = LIBUSB_ERROR_OTHER;  // it went away and came back
      }
      // Without a sysfs match both strings stay empty, and OpenProblemText falls back to a generic
      // name.
      if (shown != nullptr) {
        device.description = shown->productName;
        device.serial = shown->serial;
      }
    } else if (result < 0) {
      // This entry never reaches devices, so the destructor would not release its reference.
      api.unrefDevice(device.dev);
      continue;  // a device without strings is not ours
    } else {
      description[kUsbStringBytes - 1] = serial[kUsbStringBytes - 1] = '\0';
      device.description = description;
      device.serial = serial;
    }
    devices.push_back(std::move(device));
  }
  // The 1 also drops the list's own reference on each device; the kept ones survive through
  // refDevice.
  api.freeDeviceList(list, 1);
}

// Has to run before the context given to the constructor is freed, since the devices belong to it.
FtdiEnumeration::~FtdiEnumeration() {
  for (const FtdiBusDevice& device : devices)
    api_.unrefDevice(device.dev);
}

std::string OpenProblemText(const FtdiBusDevice& device, const std::string& nodeRoot) {
  std::string name = device.description.empty() ? "FTDI device" : device.description;
  if (!device.serial.empty())
    name += " " + device.serial;
  // Port "1-2" gives "on USB 1-2"; without a port, a device on bus 1 reads "on USB 1-?".
  name += " on USB " + (device.port.empty() ? std::to_string(device.bus) + "-?" : device.port);
  const std::string node = UsbDeviceNode(device.bus, device.address, nodeRoot);
  switch (device.openError) {
    case LIBUSB_ERROR_ACCESS:
      return name + " cannot be opened: no permission for " + node +
             "; fix: install the udev rule (sudo make install), then re-plug the instrument";
    case LIBUSB_ERROR_BUSY:
      return name + " cannot be opened: it is in use; fix: close the program that uses it";
    case LIBUSB_ERROR_NO_DEVICE:
      return name + " cannot be opened: it was unplugged; fix: plug it in again";
    default:
      return name + " cannot be opened (libusb error " + std::to_string(device.openError) +
             "); fix: re-plug the instrument, and run ktv58 doctor";
  }
}

}  // namespace ktv
