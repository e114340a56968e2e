// A stand-in for libftdi1.so.2: an FTDI chip in front of a KTV-58 streaming
// the counter pattern, with devices of other descriptions, unreadable
// strings and unplugging. Tests load it by path and steer it through
// fake_ftdi_control.

#include <libftdi1/ftdi.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Holds what one device on the bus shows to the library, plus the counters that tests read back.
// Its address also serves as the libusb_device pointer handed out by ftdi_usb_find_all, so a
// device must stay in place while a list or an open context refers to it.
struct FakeDevice {
  std::string description;
  std::string serial;
  int product = 0x6001;
  bool stringsReadable = true;
  bool unplugged = false;
  bool eepromFails = false;
  // Mirrors Bus::opened from the device's side; open, close, free and reset change both under the
  // bus mutex, so the two agree.
  ftdi_context* openedBy = nullptr;
  unsigned short eeprom[64] = {};
  bool streaming = false;
  unsigned long long streamByte = 0;  // next byte of the counter pattern
  // Zero, the default, means that the start byte is accepted but no payload ever follows.
  unsigned long long frameLimit = 0;  // frames the instrument sends per stream
  unsigned random = 1;
  // The -1 values mark a device never opened or never written to, which a real mode or byte cannot
  // be mistaken for.
  long long baud = 0, latency = 0, chunksize = 4096, resets = 0, tcioflushes = 0, purgeBuffers = 0,
            detachModeAtOpen = -1, lastWritten = -1, written = 0;
};

// The fake USB bus: one per loaded library, as a real bus is one per host.
struct Bus {
  std::mutex mutex;
  // The position in this vector is the index that fake_ftdi_control takes. The unique_ptr keeps
  // each device's address fixed while the vector grows.
  std::vector<std::unique_ptr<FakeDevice>> devices;
  std::map<ftdi_context*, FakeDevice*> opened;
  int major = 1, minor = 5;
};

Bus& TheBus() {
  static Bus bus;
  return bus;
}

// The caller must hold bus.mutex, both for the lookup and for as long as it uses the device.
FakeDevice* OpenedDevice(Bus& bus, ftdi_context* ftdi) {
  const auto it = bus.opened.find(ftdi);
  return it == bus.opened.end() ? nullptr : it->second;
}

// A frame is three bytes, low byte first, holding the frame number modulo 2^22. Stream bytes 771,
// 772 and 773 belong to frame 257 (0x101) and give 0x01, 0x01 and 0x00.
unsigned char CounterByte(unsigned long long streamByte) {
  const unsigned long long code = (streamByte / 3) & ((1u << 22) - 1);
  return static_cast<unsigned char>(code >> (8 * (streamByte % 3)));
}

// Runs f on the device opened by ftdi, or gives gone when there is none.
template <typename F>
int WithDevice(struct ftdi_context* ftdi, int gone, F f) {
  // The lock is held while f runs, so f must not call another function here that takes it: the
  // mutex is not recursive.
  Bus& bus = TheBus();
  std::lock_guard lock(bus.mutex);
  FakeDevice* d = OpenedDevice(bus, ftdi);
  // An unplugged device keeps its entry in the map, yet calls on it fail as if the context had
  // none.
  if (d == nullptr || d->unplugged)
    return gone;
  return f(*d);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) long long fake_ftdi_control(const char* op, int index,
                                                                   long long value,
                                                                   const char* text) {
  Bus& bus = TheBus();
  std::lock_guard lock(bus.mutex);
  const std::string command(op);
  // The commands down to "add" need no existing device and ignore index; those after the range
  // check act on one device.
  if (command == "reset") {
    bus.devices.clear();
    bus.opened.clear();
    bus.major = 1;
    bus.minor = 5;
    return 0;
  }
  if (command == "version") {
    // The value packs both numbers: 104 becomes major 1, minor 4.
    bus.major = static_cast<int>(value / 100);
    bus.minor = static_cast<int>(value % 100);
    return 0;
  }
  if (command == "add") {  // text is "description|serial"
    auto device = std::make_unique<FakeDevice>();
    const std::string both(text);
    // Without a '|', find gives npos and npos + 1 wraps to 0, so the whole text becomes both
    // description and serial.
    device->description = both.substr(0, both.find('|'));
    device->serial = both.substr(both.find('|') + 1);
    if (value != 0)
      device->product = static_cast<int>(value);
    // Taken before push_back, so the first device is seeded with 7 and the next with 8: packet
    // sizes differ between devices but repeat from run to run.
    device->random = static_cast<unsigned>(bus.devices.size() + 7);
    bus.devices.push_back(std::move(device));
    return static_cast<long long>(bus.devices.size() - 1);
  }
  if (index < 0 || index >= static_cast<int>(bus.devices.size()))
    return -1;
  FakeDevice& d = *bus.devices[index];
  // Setters fall through to the final return, queries return their value at once, and an unknown
  // command gives -1. "eeprom" packs the word address above bit 16 and the word below it: (20 <<
  // 16) | 0xbeef stores 0xbeef at word 20.
  if (command == "unreadable")
    d.stringsReadable = false;
  else if (command == "unplug")
    d.unplugged = true;
  else if (command == "eeprom_fails")
    d.eepromFails = value != 0;
  else if (command == "eeprom")
    d.eeprom[(value >> 16) & 63] = static_cast<unsigned short>(value);
  else if (command == "frames")
    d.frameLimit = static_cast<unsigned long long>(value);
  else if (command == "baud")
    return d.baud;
  else if (command == "latency")
    return d.latency;
  else if (command == "chunksize")
    return d.chunksize;
  else if (command == "resets")
    return d.resets;
  else if (command == "tcioflush")
    return d.tcioflushes;
  else if (command == "purge_buffers")
    return d.purgeBuffers;
  else if (command == "detach_mode")
    return d.detachModeAtOpen;
  else if (command == "last_written")
    return d.lastWritten;
  else if (command == "written")
    return d.written;
  else if (command == "streaming")
    return d.streaming;
  else if (command == "open")
    return d.openedBy != nullptr;
  else if (command == "read_timeout")
    return d.openedBy ? d.openedBy->usb_read_timeout : -1;
  else if (command == "write_timeout")
    return d.openedBy ? d.openedBy->usb_write_timeout : -1;
  else
    return -1;
  return 0;
}

struct ftdi_context* ftdi_new(void) {
  auto* ftdi = static_cast<ftdi_context*>(std::calloc(1, sizeof(ftdi_context)));
  // These time-outs are only stored for the control function to report; ftdi_read_data here paces
  // itself by the latency instead.
  ftdi->usb_read_timeout = 5000;
  ftdi->usb_write_timeout = 5000;
  ftdi->module_detach_mode = AUTO_DETACH_SIO_MODULE;
  return ftdi;
}

void ftdi_free(struct ftdi_context* ftdi) {
  Bus& bus = TheBus();
  {
    std::lock_guard lock(bus.mutex);
    if (FakeDevice* d = OpenedDevice(bus, ftdi))
      d->openedBy = nullptr;
    // The entry must go before the memory does, or a later context allocated at the same address
    // would pass for one with an open device.
    bus.opened.erase(ftdi);
  }
  std::free(ftdi);
}

struct ftdi_version_info ftdi_get_library_version(void) {
  Bus& bus = TheBus();
  std::lock_guard lock(bus.mutex);
  return {bus.major, bus.minor, 0, "fake", ""};
}

int ftdi_usb_find_all(struct ftdi_context*, struct ftdi_device_list** devlist, int vendor,
                      int product) {
  Bus& bus = TheBus();
  std::lock_guard lock(bus.mutex);
  *devlist = nullptr;
  // tail points at the link to fill next, so the list keeps the order in which devices were added.
  ftdi_device_list** tail = devlist;
  int count = 0;
  for (const auto& d : bus.devices) {
    // Devices that are open or have unreadable strings are still listed; they fail later, when
    // opened or asked for their strings.
    if (vendor != 0x0403 || d->product != product || d->unplugged)
      continue;
    auto* node = static_cast<ftdi_device_list*>(std::calloc(1, sizeof(ftdi_device_list)));
    // The node borrows the device, which the bus owns; ftdi_list_free therefore frees nodes only.
    node->dev = reinterpret_cast<libusb_device*>(d.get());
    *tail = node;
    tail = &node->next;
    ++count;
  }
  return count;
}

void ftdi_list_free(struct ftdi_device_list** devlist) {
  for (ftdi_device_list* node = *devlist; node != nullptr;) {
    ftdi_device_list* next = node->next;
    std::free(node);
    node = next;
  }
  *devlist = nullptr;
}

int ftdi_usb_get_strings2(struct ftdi_context*, struct libusb_device* dev, char* manufacturer,
                          int mnf_len, char* description, int desc_len, char* serial,
                          int serial_len) {
  Bus& bus = TheBus();
  std::lock_guard lock(bus.mutex);
  auto* d = reinterpret_cast<FakeDevice*>(dev);
  if (!d->stringsReadable || d->unplugged)
    return -7;
  const auto copy = [](char* out, int size, const std::string& text) {
    if (out == nullptr || size <= 0)
      return;
    // strncpy leaves no terminator when the text fills the space, hence the explicit one below. A
    // 17-character text in a 16-byte buffer is cut to 15 characters.
    std::strncpy(out, text.c_str(), static_cast<size_t>(size - 1));
    out[size - 1] = '\0';
  };
  copy(manufacturer, mnf_len, "FTDI");
  copy(description, desc_len, d->description);
  copy(serial, serial_len, d->serial);
  return 0;
}

int ftdi_usb_open_dev(struct ftdi_context* ftdi, struct libusb_device* dev) {
  Bus& bus = TheBus();
  std::lock_guard lock(bus.mutex);
  auto* d = reinterpret_cast<FakeDevice*>(dev);
  if (d->unplugged)
    return -4;
  if (d->openedBy != nullptr)
    return -5;  // interface already claimed
  d->openedBy = ftdi;
  // Recorded at open, so a detach mode set on the context afterwards does not show.
  d->detachModeAtOpen = ftdi->module_detach_mode;
  bus.opened[ftdi] = d;
  return 0;
}

int ftdi_usb_close(struct ftdi_context* ftdi) {
  Bus& bus = TheBus();
  std::lock_guard lock(bus.mutex);
  // WithDevice would return early for an unplugged device and leave it claimed; here the claim is
  // released first and the unplugging reported afterwards.
  FakeDevice* d = OpenedDevice(bus, ftdi);
  if (d == nullptr)
    return -3;
  d->openedBy = nullptr;
  bus.opened.erase(ftdi);
  return d->unplugged ? -1 : 0;
}

int ftdi_usb_reset(struct ftdi_context* ftdi) {
  // The comma operator counts the call and then yields 0 as the result; the setters below use the
  // same form.
  return WithDevice(ftdi, -2, [](FakeDevice& d) { return ++d.resets, 0; });
}

int ftdi_set_baudrate(struct ftdi_context* ftdi, int baudrate) {
  return WithDevice(ftdi, -3, [&](FakeDevice& d) { return d.baud = baudrate, 0; });
}

int ftdi_set_latency_timer(struct ftdi_context* ftdi, unsigned char latency) {
  return WithDevice(ftdi, -3, [&](FakeDevice& d) { return d.latency = latency, 0; });
}

int ftdi_read_data_set_chunksize(struct ftdi_context* ftdi, unsigned int chunksize) {
  return WithDevice(ftdi, -1, [&](FakeDevice& d) { return d.chunksize = chunksize, 0; });
}

int ftdi_tcioflush(struct ftdi_context* ftdi) {
  return WithDevice(ftdi, -3, [](FakeDevice& d) { return ++d.tcioflushes, 0; });
}

int ftdi_usb_purge_buffers(struct ftdi_context* ftdi) {
  return WithDevice(ftdi, -3, [](FakeDevice& d) { return ++d.purgeBuffers, 0; });
}

int ftdi_read_eeprom_location(struct ftdi_context* ftdi, int eeprom_addr,
                              unsigned short* eeprom_val) {
  return WithDevice(ftdi, -2, [&](FakeDevice& d) {
    if (d.eepromFails || eeprom_addr < 0 || eeprom_addr >= 64)
      return -1;
    *eeprom_val = d.eeprom[eeprom_addr];
    return 0;
  });
}

int ftdi_write_data(struct ftdi_context* ftdi, const unsigned char* buf, int size) {
  return WithDevice(ftdi, -666, [&](FakeDevice& d) {
    for (int i = 0; i < size; ++i) {
      // A start byte during a running stream does not rewind it; after a stop, the next start
      // begins again at frame 0.
      if (buf[i] == 0x53 && !d.streaming) {
        d.streaming = true;
        d.streamByte = 0;
      } else if (buf[i] == 0x50) {
        d.streaming = false;
      }
      d.lastWritten = buf[i];
      ++d.written;
    }
    return size;
  });
}

// Whole 64-byte USB packets with their two status bytes stripped: a call
// gives 62 x k payload bytes (the last packet of the stream shorter), and
// often nothing.
int ftdi_read_data(struct ftdi_context* ftdi, unsigned char* buf, int size) {
  int latencyMs = 1;
  const int got = WithDevice(ftdi, -1, [&](FakeDevice& d) {
    // A latency never set, or set to 0, counts as 16 ms.
    latencyMs = d.latency > 0 ? static_cast<int>(d.latency) : 16;
    const unsigned long long streamEnd = 3 * d.frameLimit;
    if (!d.streaming || d.streamByte >= streamEnd)
      return 0;
    d.random = d.random * 1103515245u + 12345u;
    const unsigned maxPackets = static_cast<unsigned>(d.chunksize / 64);
    // With a chunk size of 4096 this picks 0 to 64 packets, so at most 3968 bytes; the high bits
    // are used because the low ones of such a generator repeat quickly.
    const unsigned packets = (d.random >> 16) % (maxPackets + 1);
    // The caller's size is rounded down to whole payloads: 4096 allows 4092 bytes, and anything
    // below 62 allows none.
    unsigned long long bytes = std::min<unsigned long long>(62ull * packets, size / 62 * 62);
    // Only the end of the stream breaks the 62-byte pattern: 1000 frames are 3000 bytes, or 48
    // full payloads and a last one of 24.
    bytes = std::min(bytes, streamEnd - d.streamByte);
    for (unsigned long long i = 0; i < bytes; ++i)
      buf[i] = CounterByte(d.streamByte + i);
    d.streamByte += bytes;
    return static_cast<int>(bytes);
  });
  // The wait comes after WithDevice has released the lock, so that other threads can control,
  // write to or unplug the device meanwhile.
  if (got == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(latencyMs));
  return got;
}

}  // extern "C"
