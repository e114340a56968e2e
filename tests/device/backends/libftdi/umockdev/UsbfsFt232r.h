#pragma once

// An FT232R with a KTV-58 in front at the usbfs level, for the real libusb
// under umockdev: a testbed with the device in sysfs and /dev, an ioctl
// handler that answers what libusb asks of usbfs, and the emulated chip
// behind it on the steady clock. The device node is a FIFO used as a
// doorbell: full while nothing is there to reap, so libusb's poll blocks
// instead of spinning on a regular file.
//
// The handler runs on umockdev's own thread; it never calls libusb. A
// program linking this runs itself again under umockdev's preload.

#include <umockdev.h>

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "EmulatedFt232r.h"

namespace ktv::test {

class UsbfsFt232r {
 public:
  // paced: the instrument streams 150,000 bytes/s of steady time into the
  // 256-byte FIFO (and loses what does not fit); unpaced: as fast as the
  // host takes it, never losing a byte.
  UsbfsFt232r(const std::string& description, const std::string& serial, bool paced);
  ~UsbfsFt232r();
  UsbfsFt232r(const UsbfsFt232r&) = delete;
  UsbfsFt232r& operator=(const UsbfsFt232r&) = delete;

  // Gone from the bus: pending transfers end, later ioctls fail, udev hears "remove".
  void Unplug();

  void SetEeprom(const std::array<uint16_t, 64>& words);
  // What the host did to the chip (copies, taken under the lock).
  fakeusb::EmulatedFt232r Chip();
  bool DriverBound();
  bool Claimed();
  std::vector<std::string>
  Ioctls();  // names of the ioctls seen, in order, without repeats in a row

 private:
  struct Urb {
    uint64_t address = 0;  // in the client
    uint8_t type = 0;
    uint8_t endpoint = 0;
    int status = 0;
    std::vector<unsigned char> data;  // IN: what the device sends; control: setup + data
    int actual = 0;
    bool in = false;
  };

  static gboolean OnIoctl(UMockdevIoctlBase* base, UMockdevIoctlClient* client, gpointer self);
  gboolean HandleIoctl(UMockdevIoctlClient* client);
  static UMockdevIoctlData* Pointee(UMockdevIoctlData* arg, size_t size);
  void Submit(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
  void Reap(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
  void Discard(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
  int Control(Urb& urb);
  void Finish(Urb urb);  // the caller holds mutex_
  void FinishDone(const std::vector<fakeusb::InRequest>& done);
  void Pace();
  // Runs the chip up to now, event by event; the caller holds mutex_.
  void CatchUp();
  void Ring();
  void Silence();
  uint64_t NowNs() const;
  void Note(const char* name);

  UMockdevTestbed* testbed_ = nullptr;
  UMockdevIoctlBase* handler_ = nullptr;
  std::string sysPath_;
  std::string nodePath_;
  int doorbell_ = -1;
  const bool paced_;
  const uint64_t start_;

  // Guards everything below: the handler thread and the pacing thread.
  std::mutex mutex_;
  fakeusb::EmulatedFt232r chip_;
  // The chip's time: where CatchUp left it. An ioctl works at that time
  // however long reading the caller's memory takes, as the chip would.
  uint64_t chipNow_ = 0;
  std::map<uint64_t, Urb> pending_;  // IN URBs queued in the chip, by client address
  std::deque<Urb> reapable_;
  bool gone_ = false;
  bool driverBound_ = true;
  bool claimed_ = false;
  std::vector<std::string> ioctls_;
  bool stop_ = false;
  std::thread pacer_;
};

}  // namespace ktv::test
