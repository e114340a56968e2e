// `ktv58 doctor` and `ktv58 list` through the real libftdi1 over our libusb
// with emulated FT232R chips, a sysfs tree and udev rule folders of our own.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "FakeUsbBus.h"
#include "cli/Doctor.h"
#include "device/DeviceLink.h"
#include "tests/files/TempFolder.h"

namespace ktv {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class Doctor : public ::testing::Test {
 protected:
  // Of these folders only sysfs is created here. The device nodes and rule folders stay absent
  // until Plug or InstallRule makes them, so a test starts with no rule installed.
  Doctor() {
    setup.usb = {folder.Path("sys"), folder.Path("dev")};
    setup.ruleFolders = {folder.Path("etc-rules"), folder.Path("lib-rules")};
    setup.unreadFolders = {folder.Path("local-rules")};
    fs::create_directories(setup.usb.sysfs);
  }
  // A device on the emulated bus and in sysfs; its node exists (and can be
  // opened) when openable.
  int Plug(const std::string& description, const std::string& serial, int product, bool openable) {
    const int index = bus.Add(description, serial, product);
    const int address = static_cast<int>(bus.Ctl("address", index));
    // The bus index is zero-based and the port name one-based: index 0 becomes "1-1", the name
    // AllWellIsOkOnEveryLineAndExitZero looks for. The address comes from the bus, so sysfs, the
    // node path and the emulated chip agree on it.
    test::WriteSysfsDevice(setup.usb.sysfs, "1-" + std::to_string(index + 1), address,
                           static_cast<uint16_t>(product), description, serial, "ftdi_sio");
    char node[32];
    // The address is padded to three digits, so address 7 gives "/001/007" under the nodes folder.
    std::snprintf(node, sizeof node, "/001/%03d", address);
    if (openable) {
      fs::create_directories(fs::path(setup.usb.nodes + node).parent_path());
      // Opening the stream is what creates the node, as an empty file.
      std::ofstream(setup.usb.nodes + node) << "";
    } else {
      // Refusal takes both halves: no node is written, and the emulated bus is told to deny this
      // device.
      bus.Ctl("deny", index, 1);
    }
    return index;
  }
  void InstallRule(const std::string& rulesFolder, const std::string& text) {
    fs::create_directories(rulesFolder);
    // Opening truncates, so a second call for the same folder replaces the rule. The temporary
    // stream closes at the end of the statement, so the text is on disk before Diagnose runs.
    std::ofstream(rulesFolder + "/60-ktv58.rules") << text;
  }
  struct Run {
    int code;
    std::string out;
    std::string err;
  };
  Run Diagnose() {
    std::ostringstream out;
    std::ostringstream err;
    CliIo io{out, err, -1};
    const int code = RunDoctor(setup, io);
    return {code, out.str(), err.str()};
  }
  static bool HasLine(const std::string& text, const std::string& start, const std::string& part) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
      // rfind with position 0 tests only for a prefix. Both strings must be on the same line, and
      // an empty part accepts any line with that start.
      if (line.rfind(start, 0) == 0 && line.find(part) != std::string::npos)
        return true;
    }
    return false;
  }

  // A problem line naming the problem and, after it, the fix.
  static bool HasProblem(const std::string& text, const std::string& problem,
                         const std::string& fix) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
      const std::size_t at = line.find(problem);
      const std::size_t fixAt = line.find("; fix: ");
      // The fix is searched for from the marker onward, so the same words in the problem half do
      // not count. In "problem X; fix: Y", X is at 8 and the marker at 9, so the order check
      // passes.
      if (line.rfind("problem", 0) == 0 && at != std::string::npos && fixAt != std::string::npos &&
          at < fixAt && line.find(fix, fixAt) != std::string::npos)
        return true;
    }
    return false;
  }

  // Declared before setup, as is folder; the constructor body fills setup with paths inside
  // folder.
  test::FakeUsbBus bus{KTV_FAKE_LIBUSB};
  test::TempFolder folder;
  DoctorSetup setup;
};

TEST_F(Doctor, AllWellIsOkOnEveryLineAndExitZero) {
  InstallRule(setup.ruleFolders[0], ReadText(KTV_DIST_RULE));
  Plug("KTV-58", "1001", 0x6001, true);
  // This chip is denied and has no node, yet the run must still exit 0 without a problem line,
  // because it is not a KTV-58.
  Plug("FT232R USB UART", "A5", 0x6001, false);
  const Run run = Diagnose();
  EXPECT_EQ(run.code, kExitSuccess) << run.out;
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(HasLine(run.out, "ok", "libftdi1 1.5 (")) << run.out;
  EXPECT_TRUE(HasLine(run.out, "ok", "libftdi1.so.2) with libusb 1.0.0")) << run.out;
  EXPECT_TRUE(HasLine(run.out, "ok", "udev rule " + setup.ruleFolders[0])) << run.out;
  EXPECT_TRUE(HasLine(run.out, "ok",
                      "USB 1-1 0403:6001 \"KTV-58\" serial 1001, kernel driver "
                      "ftdi_sio, " +
                          setup.usb.nodes + "/001/"))
      << run.out;
  EXPECT_TRUE(HasLine(run.out, "ok", "\"FT232R USB UART\" serial A5")) << run.out;
  EXPECT_TRUE(HasLine(run.out, "ok", "not a KTV-58")) << run.out;
  EXPECT_TRUE(HasLine(run.out, "ok", "KTV-58 1001 opened, calibration read: -10.50000 V at code"))
      << run.out;
  // The empty part makes this reject any problem line, whatever it says.
  EXPECT_FALSE(HasLine(run.out, "problem", "")) << run.out;
}

// Each set-up fault shows as a problem line with its fix, and no usable
// instrument means exit 1.
TEST_F(Doctor, EachSetUpFaultIsAProblemWithItsFix) {
  struct Case {
    const char* name;
    const char* rule;  // text of the installed rule, null: none
    // Index into the folders array in the loop below; it has no effect when rule is null.
    int ruleFolder;    // 0, 1 read by udev; 2 not read
    bool plugged;
    bool openable;
    const char* library;
    // The three rule cases expect 0 despite their problem line, since the instrument itself can
    // still be opened.
    int code;
    const char* problem;  // part of the problem line
    const char* fix;      // part of its fix
  };
  // The table keeps c_str() pointers into this string and the next, so both must outlive it
  // unchanged.
  const std::string shipped = ReadText(KTV_DIST_RULE);
  const std::string defaultIdsOnly =
      "SUBSYSTEM==\"usb\", ATTR{idVendor}==\"0403\", ATTR{idProduct}==\"6001\", "
      "TAG+=\"uaccess\"\n";
  const Case cases[] = {
      {"no rule", nullptr, 0, true, true, kLibFtdiName, 0, "is not installed", "sudo make install"},
      {"old rule", defaultIdsOnly.c_str(), 1, true, true, kLibFtdiName, 0,
       "does not give access to a KTV-58 of any product ID", "replace it"},
      {"rule not read", shipped.c_str(), 2, true, true, kLibFtdiName, 0,
       "lies where udev does not read it", "/etc/udev/rules.d"},
      {"no permission", shipped.c_str(), 0, true, false, kLibFtdiName, 1, "cannot be opened by",
       "re-plug the instrument"},
      {"nothing plugged", shipped.c_str(), 0, false, true, kLibFtdiName, 1,
       "no FTDI device (vendor 0403) on the USB bus", "plug the instrument in"},
      {"no library", shipped.c_str(), 0, true, true, "/nonexistent/libftdi1.so.2", 1,
       "cannot be loaded", "apt-get install libftdi1-2"},
      {"old library", shipped.c_str(), 0, true, true, KTV_OLD_LIBFTDI, 1,
       "libftdi1 1.5 or newer needed, this is 1.4", "1.5 or newer (Debian 12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture is built once for the whole test, not per case, so devices, nodes and rules from
    // the previous pass would otherwise leak into this one.
    bus.Ctl("reset");
    fs::remove_all(folder.Path("sys"));
    fs::remove_all(folder.Path("dev"));
    for (const std::string& dir :
         {setup.ruleFolders[0], setup.ruleFolders[1], setup.unreadFolders[0]}) {
      fs::remove_all(dir);
    }
    fs::create_directories(setup.usb.sysfs);
    const std::string folders[] = {setup.ruleFolders[0], setup.ruleFolders[1],
                                   setup.unreadFolders[0]};
    if (c.rule != nullptr)
      InstallRule(folders[c.ruleFolder], c.rule);
    // The product ID is deliberately not 6001: the "old rule" case needs an instrument that a rule
    // for 6001 does not match.
    if (c.plugged)
      Plug("KTV-58", "1001", 0x7a50, c.openable);
    setup.library = c.library;
    const Run run = Diagnose();
    EXPECT_EQ(run.code, c.code) << run.out;
    EXPECT_TRUE(HasProblem(run.out, c.problem, c.fix)) << run.out;
    // Stderr must be empty exactly when the exit code is 0, so a failing run has to say something
    // there too.
    EXPECT_EQ(run.err.empty(), c.code == 0) << run.err;
  }
}

// An instrument streaming with nothing of ours recording from it (a recorder
// killed mid-run) is named and stopped; one that does not stop is named too.
TEST_F(Doctor, AnInstrumentLeftStreamingIsReportedAndStopped) {
  const struct {
    const char* name;
    bool streaming;
    bool deaf;  // obeys no command
    int code;
    const char* problem;  // null: no problem line
    const char* fix;
  } cases[] = {
      {"idle", false, false, kExitSuccess, nullptr, nullptr},
      {"left streaming", true, false, kExitSuccess,
       "KTV-58 1001 was streaming with nothing recording from it", "end a recording with Ctrl-C"},
      {"streaming for good", true, true, kExitFailure,
       "KTV-58 1001 is streaming and does not stop when told to", "power it off and on"},
  };
  InstallRule(setup.ruleFolders[0], ReadText(KTV_DIST_RULE));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bus.Ctl("reset");
    fs::remove_all(folder.Path("sys"));
    fs::create_directories(setup.usb.sysfs);
    const int ktv = Plug("KTV-58", "1001", 0x6001, true);
    if (c.streaming) {
      std::string error;
      // Starts the stream through the driver itself, as a recorder would, instead of forcing the
      // state on the bus.
      std::unique_ptr<Ftd2xx> recorder = MakeLibFtdiDriver(error, kLibFtdiName, setup.usb);
      ASSERT_NE(recorder, nullptr) << error;
      test::FakeUsbClock clock(bus);
      const Driver link{*recorder, clock};
      FT_HANDLE handle = nullptr;
      ASSERT_EQ(OpenDevice(link, "1001", handle), kDeviceOk);
      ASSERT_EQ(SendStartCommand(link, handle), kDeviceOk);
      bus.AdvanceMs(20);
      // Destroys the driver while the stream runs. Neither link nor handle may be used after this.
      recorder.reset();  // killed: no stop command
    }
    // Set only after the start command, which a deaf instrument would not have obeyed.
    bus.Ctl("deaf", ktv, c.deaf ? 1 : 0);
    // Confirms the starting state, so that a stopped stream afterwards can be credited to
    // Diagnose.
    ASSERT_EQ(bus.Ctl("streaming", ktv), c.streaming ? 1 : 0);
    // Switched on just for Diagnose, which is given no FakeUsbClock, and off again before the next
    // case.
    bus.Ctl("realtime", 0, 1);
    const Run run = Diagnose();
    bus.Ctl("realtime", 0, 0);
    EXPECT_EQ(run.code, c.code) << run.out;
    if (c.problem != nullptr) {
      EXPECT_TRUE(HasProblem(run.out, c.problem, c.fix)) << run.out;
    } else {
      EXPECT_FALSE(HasLine(run.out, "problem", "KTV-58 1001")) << run.out;
    }
    // Only the deaf instrument may still be streaming; the one left streaming must have been
    // stopped by the run.
    EXPECT_EQ(bus.Ctl("streaming", ktv), c.deaf ? 1 : 0);
    EXPECT_EQ(HasLine(run.out, "ok", "KTV-58 1001 opened, calibration read"), !c.deaf) << run.out;
    // The deaf instrument gets its own streaming problem and must not also be reported as
    // unusable.
    EXPECT_FALSE(HasLine(run.out, "problem", "KTV-58 1001 cannot be used")) << run.out;
  }
}

TEST_F(Doctor, TheShippedRuleCoversAnyProductIdAndOnlyTheKtv58) {
  EXPECT_TRUE(RuleCoversKtv58(ReadText(KTV_DIST_RULE)));
  // Each entry fails for one reason: it is tied to product ID 6001, commented out, names another
  // product, or lacks the uaccess tag.
  const char* notCovering[] = {
      "SUBSYSTEM==\"usb\", ATTR{idVendor}==\"0403\", ATTR{idProduct}==\"6001\", TAG+=\"uaccess\"",
      "# SUBSYSTEM==\"usb\", ATTR{idVendor}==\"0403\", TAG+=\"uaccess\"",
      "SUBSYSTEM==\"usb\", ATTR{idVendor}==\"0403\", ATTR{product}==\"Other\", TAG+=\"uaccess\"",
      "SUBSYSTEM==\"usb\", ATTR{idVendor}==\"0403\", ATTR{product}==\"KTV-58\"",
  };
  for (const char* rule : notCovering)
    EXPECT_FALSE(RuleCoversKtv58(rule)) << rule;
}

}  // namespace
}  // namespace ktv
