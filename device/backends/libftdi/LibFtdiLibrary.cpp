/*
 * Loads libftdi1 with dlopen and fills a table of function pointers by name, so a machine without
 * the library gets an error text instead of a program that does not start. Load is the way in: it
 * opens the library, resolves the calls, checks the version and hands out an object only if all
 * three succeed. The version and path queries then work on that object's table and handle, and the
 * destructor unloads the library, after which pointers copied from the table are dead.
 */
#include "device/backends/libftdi/LibFtdiLibrary.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <type_traits>

// libftdi is never linked: the header gives the context layout and the
// prototypes, every function comes from dlsym.

namespace ktv {

std::unique_ptr<LibFtdiLibrary> LibFtdiLibrary::Load(const std::string& name, std::string& error) {
  // Clears an error left by an earlier dl call, so the text read after a failed dlopen belongs to
  // this one.
  dlerror();
  // RTLD_NOW binds every symbol here, so a broken dependency fails the load and not some later
  // call.
  void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    error = reason != nullptr ? reason : "cannot load " + name;
    return nullptr;
  }
  // From here the object owns the handle, so each early return below also unloads the library.
  std::unique_ptr<LibFtdiLibrary> library(new LibFtdiLibrary(handle));
  LibFtdiApi& api = library->api_;
  bool complete = true;
  // A lookup through libftdi's handle searches its dependencies too, so the
  // libusb calls come from the very libusb libftdi uses.
  const auto resolve = [&](auto& function, const char* symbol, bool required) {
    function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(handle, symbol));
    // Only the first missing call is named; once complete is false, later misses leave error
    // alone.
    if (function == nullptr && required && complete) {
      error = name + ": missing " + symbol;
      complete = false;
    }
  };
  resolve(api.newContext, "ftdi_new", true);
  resolve(api.freeContext, "ftdi_free", true);
  resolve(api.libraryVersion, "ftdi_get_library_version", true);
  resolve(api.getStrings, "ftdi_usb_get_strings2", true);
  resolve(api.openDev, "ftdi_usb_open_dev", true);
  resolve(api.close, "ftdi_usb_close", true);
  resolve(api.reset, "ftdi_usb_reset", true);
  resolve(api.setBaudrate, "ftdi_set_baudrate", true);
  resolve(api.setLatency, "ftdi_set_latency_timer", true);
  resolve(api.readEeprom, "ftdi_read_eeprom_location", true);
  resolve(api.writeData, "ftdi_write_data", true);
  resolve(api.tciflush, "ftdi_tciflush", true);
  resolve(api.tcoflush, "ftdi_tcoflush", true);
  resolve(api.getDeviceList, "libusb_get_device_list", true);
  resolve(api.freeDeviceList, "libusb_free_device_list", true);
  resolve(api.getDeviceDescriptor, "libusb_get_device_descriptor", true);
  resolve(api.refDevice, "libusb_ref_device", true);
  resolve(api.unrefDevice, "libusb_unref_device", true);
  resolve(api.busNumber, "libusb_get_bus_number", true);
  resolve(api.deviceAddress, "libusb_get_device_address", true);
  resolve(api.usbOpen, "libusb_open", true);
  resolve(api.usbClose, "libusb_close", true);
  resolve(api.getConfiguration, "libusb_get_configuration", true);
  resolve(api.allocTransfer, "libusb_alloc_transfer", true);
  resolve(api.freeTransfer, "libusb_free_transfer", true);
  resolve(api.submitTransfer, "libusb_submit_transfer", true);
  resolve(api.cancelTransfer, "libusb_cancel_transfer", true);
  resolve(api.clearHalt, "libusb_clear_halt", true);
  resolve(api.handleEvents, "libusb_handle_events_timeout_completed", true);
  resolve(api.usbVersion, "libusb_get_version", false);
  // An older libftdi says so, rather than which of the newer calls it lacks.
  if (api.libraryVersion != nullptr) {
    // 0.20 and 1.4 are refused, 1.5 and 2.0 pass. The text replaces any "missing" error set above.
    const ftdi_version_info version = api.libraryVersion();
    if (version.major < 1 || (version.major == 1 && version.minor < 5)) {
      error = name + ": " + kLibFtdiTooOld + ", this is " + library->FtdiVersion();
      return nullptr;
    }
  }
  if (!complete)
    return nullptr;
  return library;
}

LibFtdiLibrary::~LibFtdiLibrary() {
  dlclose(handle_);
}

// Leaves out a micro of 0: 1.5.0 gives "1.5", 1.5.2 gives "1.5.2". The shorter format ignores the
// extra argument.
std::string LibFtdiLibrary::FtdiVersion() const {
  const ftdi_version_info version = api_.libraryVersion();
  char text[48];
  std::snprintf(text, sizeof text, version.micro != 0 ? "%d.%d.%d" : "%d.%d", version.major,
                version.minor, version.micro);
  return text;
}

std::string LibFtdiLibrary::UsbVersion() const {
  if (api_.usbVersion == nullptr)
    return "";
  const libusb_version* version = api_.usbVersion();
  if (version == nullptr)
    return "";
  char text[48];
  std::snprintf(text, sizeof text, "%u.%u.%u", version->major, version->minor, version->micro);
  return text;
}

// Asks the loader which file it mapped, since the name given to Load may be a bare soname found by
// the search path.
std::string LibFtdiLibrary::Path() const {
  const link_map* map = nullptr;
  if (dlinfo(handle_, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr)
    return "";
  return map->l_name;
}

}  // namespace ktv
