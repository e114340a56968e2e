/*
 * Runs four checks in order: the driver library, the udev rule, the USB bus and the instruments,
 * each printing its findings through one shared Report. The library loaded by the first check is
 * handed to the last, which builds the driver from it. The bus check does not get the library, so
 * it still reports when loading failed. Only the instrument check sets the exit status: problems
 * with the rule or the bus are printed, but do not fail a run in which an instrument opens and its
 * calibration is read.
 */
#include "cli/Doctor.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "device/CalibrationBlock.h"
#include "device/DeviceLink.h"
#include "device/SerialSearch.h"
#include "device/backends/libftdi/LibFtdiLibrary.h"
#include "device/backends/libftdi/UsbSysfs.h"

namespace ktv {
namespace {

// Starts with a verb because it is printed straight after "fix: " or "replace it: ".
constexpr char kRuleFix[] =
    "install the udev rule (reinstall the ktv58-viewer package; from a source tree sudo make "
    "install; or copy dist/60-ktv58.rules to /etc/udev/rules.d), "
    "run sudo udevadm control --reload-rules, then re-plug the instrument";

// One line for each finding, on io.out. The words "ok" and "problem" are both padded to nine
// columns so that the texts line up. It keeps a reference, so the CliIo must outlive it.
class Report {
 public:
  explicit Report(CliIo& io) : io_(io) {}
  void Ok(const std::string& what) { io_.out << "ok       " << what << "\n"; }
  void Problem(const std::string& what, const std::string& fix) {
    io_.out << "problem  " << what << "; fix: " << fix << "\n";
  }

 private:
  CliIo& io_;
};

// The effective user's name, or its number when the ID has no passwd entry. The name is returned
// as a string of its own because getpwuid may overwrite its storage on the next call.
std::string UserName() {
  if (const passwd* user = getpwuid(geteuid()))
    return user->pw_name;
  return "uid " + std::to_string(geteuid());
}

// A file that cannot be opened gives an empty text, in which RuleCoversKtv58 finds no rule.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The library as loaded, for the instruments' checks too; null when it cannot be.
std::unique_ptr<LibFtdiLibrary> CheckLibraries(const DoctorSetup& setup, Report& report) {
  std::string error;
  std::unique_ptr<LibFtdiLibrary> library = LibFtdiLibrary::Load(setup.library, error);
  // The error text chooses the fix: with kLibFtdiTooOld in it a newer system is asked for,
  // otherwise the packages.
  if (library == nullptr) {
    report.Problem("the driver library " + setup.library + " cannot be loaded (" + error + ")",
                   error.find(kLibFtdiTooOld) != std::string::npos
                       ? "a system whose libftdi1-2 is 1.5 or newer (Debian 12 and later)"
                       : "sudo apt-get install libftdi1-2 libusb-1.0-0");
    return nullptr;
  }
  const std::string usb = library->UsbVersion();
  report.Ok("libftdi1 " + library->FtdiVersion() + " (" + library->Path() + ") with libusb " +
            (usb.empty() ? "(version not told)" : usb));
  return library;
}

void CheckRule(const DoctorSetup& setup, Report& report) {
  for (const std::string& folder : setup.ruleFolders) {
    const std::string path = folder + "/" + setup.ruleName;
    // With an error_code, exists does not throw; a folder that cannot be looked into counts as one
    // without the file.
    std::error_code error;
    if (!std::filesystem::exists(path, error))
      continue;
    if (RuleCoversKtv58(ReadFile(path)))
      report.Ok("udev rule " + path);
    else
      report.Problem("udev rule " + path + " does not give access to a KTV-58 of any product ID",
                     std::string("replace it: ") + kRuleFix);
    return;
  }
  // Reached only when no folder udev reads has the file, so a copy found here explains why the
  // rule has no effect.
  for (const std::string& folder : setup.unreadFolders) {
    const std::string path = folder + "/" + setup.ruleName;
    std::error_code error;
    if (std::filesystem::exists(path, error)) {
      report.Problem("udev rule " + path + " lies where udev does not read it", kRuleFix);
      return;
    }
  }
  report.Problem("the udev rule " + setup.ruleName + " is not installed", kRuleFix);
}

// Four lower-case digits with leading zeros, so 0x403 becomes "0403", the form the rules use.
std::string Hex4(uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04x", value);
  return text;
}

// Lists the devices of FTDI's vendor ID. One that cannot be opened is a problem only if it names
// itself a KTV-58; another maker's adapter is reported as ok and left alone. The closing problem
// appears only when no device of that vendor was found at all.
void CheckBus(const DoctorSetup& setup, Report& report) {
  bool any = false;
  for (const SysfsUsbDevice& device : ScanSysfsUsb(setup.usb.sysfs)) {
    if (device.vendor != kFtdiVendorId)
      continue;
    any = true;
    // Recognised by the product name, not the product ID, which may be any.
    const bool ours = device.productName == kInstrumentDescription;
    const std::string node = UsbDeviceNode(device.bus, device.address, setup.usb.nodes);
    // Tests the permissions on the node without opening the device, so a recording in progress is
    // not disturbed.
    const bool openable = access(node.c_str(), R_OK | W_OK) == 0;
    std::string line = "USB " + device.port + " " + Hex4(device.vendor) + ":" +
                       Hex4(device.product) + " \"" + device.productName + "\" serial " +
                       (device.serial.empty() ? "(none)" : device.serial) + ", kernel driver " +
                       (device.driver.empty() ? "none" : device.driver) + ", " + node;
    if (openable) {
      report.Ok(line + " can be opened by " + UserName());
    } else if (ours) {
      report.Problem(line + " cannot be opened by " + UserName(), kRuleFix);
    } else {
      report.Ok(line + " (not a KTV-58; left alone)");
    }
  }
  if (!any) {
    report.Problem("no FTDI device (vendor 0403) on the USB bus",
                   "plug the instrument in, try another cable or port, and look at "
                   "sudo dmesg for USB errors");
  }
}

// Shows the first and the last calibration point; the points are numbered from 0, so the last is
// kPoints - 1.
std::string CalibrationSummary(const CalibrationBlock& block) {
  char text[96];
  std::snprintf(text, sizeof text, "%.5f V at code %d to %.5f V at code %d", PointVolts(block, 0),
                PointCode(block, 0), PointVolts(block, CalibrationBlock::kPoints - 1),
                PointCode(block, CalibrationBlock::kPoints - 1));
  return text;
}

// Takes over the library, which moves on into the driver. True as soon as one instrument was
// opened and its calibration read, even if others had problems.
bool CheckInstruments(const DoctorSetup& setup, std::unique_ptr<LibFtdiLibrary> library,
                      Report& report) {
  if (library == nullptr) {
    report.Problem("no KTV-58 can be used without the driver library", "see above");
    return false;
  }
  const std::unique_ptr<Ftd2xx> backend = MakeLibFtdiDriver(std::move(library), setup.usb);
  SteadyClock clock;
  const Driver driver{*backend, clock};
  std::vector<SerialText> serials(kMaxInstruments);
  int32_t count = 0;
  const DeviceStatus listed = ListInstruments(driver, serials, count);
  if (listed != kDeviceOk) {
    report.Problem(std::string("the USB devices cannot be listed: ") + DeviceStatusMessage(listed),
                   "re-plug the instrument, and run ktv58 doctor again");
    return false;
  }
  // These texts may carry their own fix after "; fix: ". They are split there, skipping the
  // separator's 7 characters, and Report::Problem joins them again. Without the separator, substr
  // with npos keeps the whole text.
  for (const std::string& problem : UnopenableInstruments(driver)) {
    const std::size_t fix = problem.find("; fix: ");
    report.Problem(problem.substr(0, fix),
                   fix == std::string::npos ? "see above" : problem.substr(fix + 7));
  }
  bool usable = false;
  for (int32_t i = 0; i < count; ++i) {
    const std::string serial = serials[static_cast<std::size_t>(i)].data();
    const std::string name = std::string(kInstrumentDescription) + " " + serial;
    FT_HANDLE handle = nullptr;
    bool streamed = false;
    DeviceStatus status = OpenDevice(driver, serial.c_str(), handle, &streamed);
    // Had anything of ours had it open, the open would have failed: nobody was recording.
    const bool wontStop = streamed && status == kCommunicationFailure;
    // This line does not end the check: the instrument is open, so its calibration is read next,
    // and it can get an ok line too and count as usable.
    if (streamed && status == kDeviceOk) {
      report.Problem(name +
                         " was streaming with nothing recording from it (left so by a recording "
                         "that was killed, or by another program); it has been stopped",
                     "nothing more now; end a recording with Ctrl-C or SIGTERM, not kill -9, so "
                     "that it stops the instrument");
    } else if (wontStop) {
      report.Problem(name + " is streaming and does not stop when told to",
                     "power it off and on (re-plug it); if this stays, the instrument needs "
                     "service");
    }
    CalibrationBlock block;
    // Only an opened device is read, and it is closed whether or not the read succeeded. The
    // status of the read is the one kept for the report below.
    if (status == kDeviceOk) {
      status = ReadCalibration(driver, handle, block);
      CloseDevice(driver, handle);
    }
    // An instrument that does not stop already has its line, so it gets no second one here.
    if (status == kDeviceOk) {
      report.Ok(name + " opened, calibration read: " + CalibrationSummary(block));
      usable = true;
    } else if (!wontStop) {
      report.Problem(name + " cannot be used: " + DeviceStatusMessage(status) + " (status " +
                         std::to_string(status) + ")",
                     status == FT_DEVICE_NOT_OPENED
                         ? "close every other program that uses it (ktv58, the viewer), then "
                           "re-plug it"
                         : "re-plug it; if this stays, the instrument needs service");
    }
  }
  // Said only when nothing was listed and nothing was named as unopenable; otherwise the lines
  // above already explain it.
  if (count == 0 && UnopenableInstruments(driver).empty())
    report.Problem("no KTV-58 found through libftdi1", "see the USB lines above");
  return usable;
}

}  // namespace

// Searches each line's text by itself, so a vendor match on one line and an access grant on the
// next do not add up. A line with ATTR{idVendor}=="0403" and MODE="0666" is enough; the same line
// with any ATTR{idProduct} is not, since it is tied to certain IDs. Blank lines and comments are
// skipped.
bool RuleCoversKtv58(const std::string& rules) {
  std::istringstream lines(rules);
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#')
      continue;
    const bool vendor = line.find("ATTR{idVendor}==\"0403\"") != std::string::npos;
    const bool anyProduct = line.find("ATTR{idProduct}") == std::string::npos;
    const std::size_t productAt = line.find("ATTR{product}");
    // A line that names no product covers them all. Otherwise its first ATTR{product} must be the
    // equality with KTV-58, so a line with != does not count.
    const bool ours =
        productAt == std::string::npos || line.find("ATTR{product}==\"KTV-58\"") == productAt;
    const bool access = line.find("TAG+=\"uaccess\"") != std::string::npos ||
                        line.find("MODE=\"0666\"") != std::string::npos;
    if (vendor && anyProduct && ours && access)
      return true;
  }
  return false;
}

// The order of the checks is also the order of the lines, and "see above" and "see the USB lines
// above" in CheckInstruments depend on it. The library may be null when it is passed on. The
// closing verdict goes to err, the findings to out.
int RunDoctor(const DoctorSetup& setup, CliIo& io) {
  Report report(io);
  std::unique_ptr<LibFtdiLibrary> library = CheckLibraries(setup, report);
  CheckRule(setup, report);
  CheckBus(setup, report);
  if (CheckInstruments(setup, std::move(library), report))
    return kExitSuccess;
  io.err << "ktv58 doctor: no KTV-58 can be used; the problems above say why\n";
  return kExitFailure;
}

}  // namespace ktv
