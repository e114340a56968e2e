#pragma once

// The test side of the fake libusb: loads it (once per process, before any
// libftdi1) and steers its emulated bus. Header-only so the device and the
// tool tests share it.

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "FakeUsbControl.h"
#include "device/Clock.h"
#include "device/backends/simulated/SimulatedCalibration.h"

namespace ktv::test {

class FakeUsbBus {
 public:
  // Loads the library at path, global, so that libftdi1's dependency on
  // libusb-1.0.so.0 is met by it; empties the bus.
  explicit FakeUsbBus(const char* path) {
    static void* library = dlopen(path, RTLD_NOW | RTLD_GLOBAL);
    if (library == nullptr) {
      std::fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
      std::abort();
    }
    control_ = reinterpret_cast<FakeUsbControlFn>(dlsym(library, kFakeUsbControlSymbol));
    Ctl("reset");
  }
  ~FakeUsbBus() { Ctl("reset"); }
  FakeUsbBus(const FakeUsbBus&) = delete;
  FakeUsbBus& operator=(const FakeUsbBus&) = delete;

  long long Ctl(const char* op, int device = 0, long long value = 0, const char* text = "") const {
    return control_(op, device, value, text);
  }
  // A KTV-58 (or any description) with the default simulated calibration
  // in its EEPROM; gives its index.
  int Add(const std::string& description, const std::string& serial, int product = 0) const {
    const int index =
        static_cast<int>(Ctl("add", 0, product, (description + "|" + serial).c_str()));
    const auto eeprom = SimulatedEeprom(DefaultSimulatedCalibration());
    for (size_t word = 0; word < eeprom.size(); ++word)
      Ctl("eeprom", index, static_cast<long long>((word << 16) | eeprom[word]));
    return index;
  }
  void AdvanceMs(uint64_t ms) const { Ctl("advance", 0, static_cast<long long>(ms * 1'000'000)); }
  uint64_t NowNs() const { return static_cast<uint64_t>(Ctl("now")); }

 private:
  FakeUsbControlFn control_ = nullptr;
};

// The engine's clock on the bus's virtual time: every sleep moves the
// emulated chips on, with the event thread keeping step.
class FakeUsbClock final : public Clock {
 public:
  explicit FakeUsbClock(const FakeUsbBus& bus) : bus_(bus) {}
  uint64_t NowNs() override { return bus_.NowNs(); }
  void SleepMs(uint32_t ms) override { bus_.AdvanceMs(ms); }

 private:
  const FakeUsbBus& bus_;
};

// A sysfs entry as the kernel shows an emulated device (bus 1, its
// address), for what is read without opening it.
inline void WriteSysfsDevice(const std::string& root, const std::string& port, int address,
                             uint16_t product, const std::string& productName,
                             const std::string& serial, const std::string& driver) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(root) / port;
  fs::create_directories(dir);
  const auto put = [&](const char* name, const std::string& text) {
    std::ofstream(dir / name) << text << "\n";
  };
  char hex[8];
  put("busnum", "1");
  put("devnum", std::to_string(address));
  put("idVendor", "0403");
  std::snprintf(hex, sizeof hex, "%04x", product);
  put("idProduct", hex);
  put("manufacturer", "FTDI");
  put("product", productName);
  put("serial", serial);
  const fs::path interface = dir / (port + ":1.0");
  fs::create_directories(interface);
  if (!driver.empty()) {
    fs::create_directories(fs::path(root) / "drivers" / driver);
    fs::create_symlink(fs::path(root) / "drivers" / driver, interface / "driver");
  }
}

}  // namespace ktv::test
