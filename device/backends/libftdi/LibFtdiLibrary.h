#pragma once

// libftdi1 loaded at run time, and the few libusb calls we make ourselves on
// the handle it opens, taken from the libusb that libftdi itself loaded so
// both always work on the same library.

#include <libftdi1/ftdi.h>
#include <libusb-1.0/libusb.h>

#include <memory>
#include <string>

namespace ktv {

inline constexpr char kLibFtdiTooOld[] = "libftdi1 1.5 or newer needed";

struct LibFtdiApi {
  decltype(&ftdi_new) newContext = nullptr;
  decltype(&ftdi_free) freeContext = nullptr;
  decltype(&ftdi_get_library_version) libraryVersion = nullptr;
  decltype(&ftdi_usb_get_strings2) getStrings = nullptr;
  decltype(&ftdi_usb_open_dev) openDev = nullptr;
  decltype(&ftdi_usb_close) close = nullptr;
  decltype(&ftdi_usb_reset) reset = nullptr;
  decltype(&ftdi_set_baudrate) setBaudrate = nullptr;
  decltype(&ftdi_set_latency_timer) setLatency = nullptr;
  decltype(&ftdi_read_eeprom_location) readEeprom = nullptr;
  decltype(&ftdi_write_data) writeData = nullptr;
  decltype(&ftdi_tciflush) tciflush = nullptr;
  decltype(&ftdi_tcoflush) tcoflush = nullptr;

  decltype(&libusb_get_device_list) getDeviceList = nullptr;
  decltype(&libusb_free_device_list) freeDeviceList = nullptr;
  decltype(&libusb_get_device_descriptor) getDeviceDescriptor = nullptr;
  decltype(&libusb_ref_device) refDevice = nullptr;
  decltype(&libusb_unref_device) unrefDevice = nullptr;
  decltype(&libusb_get_bus_number) busNumber = nullptr;
  decltype(&libusb_get_device_address) deviceAddress = nullptr;
  decltype(&libusb_open) usbOpen = nullptr;
  decltype(&libusb_close) usbClose = nullptr;
  decltype(&libusb_get_configuration) getConfiguration = nullptr;
  decltype(&libusb_alloc_transfer) allocTransfer = nullptr;
  decltype(&libusb_free_transfer) freeTransfer = nullptr;
  decltype(&libusb_submit_transfer) submitTransfer = nullptr;
  decltype(&libusb_cancel_transfer) cancelTransfer = nullptr;
  decltype(&libusb_clear_halt) clearHalt = nullptr;
  decltype(&libusb_handle_events_timeout_completed) handleEvents = nullptr;
  decltype(&libusb_get_version) usbVersion = nullptr;  // optional
};

// Keeps the library loaded for as long as anything made from it lives.
class LibFtdiLibrary {
 public:
  // The library and its calls, or null with the loader's reason in error
  // (kLibFtdiTooOld among them: the purges by direction came with 1.5).
  static std::unique_ptr<LibFtdiLibrary> Load(const std::string& name, std::string& error);
  ~LibFtdiLibrary();
  LibFtdiLibrary(const LibFtdiLibrary&) = delete;
  LibFtdiLibrary& operator=(const LibFtdiLibrary&) = delete;

  const LibFtdiApi& api() const { return api_; }
  // "1.5", and libusb's "1.0.26" (empty when that libusb does not say).
  std::string FtdiVersion() const;
  std::string UsbVersion() const;
  // The file the library was loaded from.
  std::string Path() const;

 private:
  explicit LibFtdiLibrary(void* handle) : handle_(handle) {}
  void* handle_;
  LibFtdiApi api_;
};

}  // namespace ktv
