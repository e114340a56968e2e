/*
 * Reaches the instrument's FTDI chip over real USB through libftdi1, loaded at run time, and
 * answers in D2XX statuses. Opening a device starts a thread that moves incoming bytes from USB
 * into a ring in memory; Read and GetQueueStatus look only at that ring, while calls that talk to
 * the chip take turns with the thread on usbMutex. A handle is the address of a Device in devices_
 * and is looked up at each call. Where usbMutex and ringMutex are both held, usbMutex is taken
 * first, and new code must keep that order or risk a deadlock.
 */
#include "device/LibFtdiDriver.h"

#include <dlfcn.h>
#include <libftdi1/ftdi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

// libftdi is never linked: the header gives the context layout and the
// prototypes, every function comes from dlsym.

namespace ktv {

namespace {

constexpr int kFtdiVendor = 0x0403;
constexpr int kFtdiProducts[] = {0x6001, 0x6010, 0x6011, 0x6014, 0x6015};
// 1 MiB. At the instrument's 150,000 bytes per second this holds about 7 seconds of stream before
// a caller that does not read runs into an overflow.
constexpr size_t kRingBytes = size_t{1} << 20;
constexpr size_t kReaderChunk = 16384;
constexpr unsigned char kLatencyMs = 2;
constexpr int kUsbStringBytes = 256;  // a USB string descriptor never needs more

using PurgeBuffersFn = int (*)(ftdi_context*);

// The entry points LoadLibrary finds. decltype takes each type from the header without referring
// to the symbol at link time. Of the two flush functions at the end only the one that fits the
// library's version has to be there.
struct FtdiApi {
  decltype(&ftdi_new) newContext = nullptr;
  decltype(&ftdi_free) freeContext = nullptr;
  decltype(&ftdi_get_library_version) libraryVersion = nullptr;
  decltype(&ftdi_usb_find_all) findAll = nullptr;
  decltype(&ftdi_list_free) listFree = nullptr;
  decltype(&ftdi_usb_get_strings2) getStrings = nullptr;
  decltype(&ftdi_usb_open_dev) openDev = nullptr;
  decltype(&ftdi_usb_close) close = nullptr;
  decltype(&ftdi_usb_reset) reset = nullptr;
  decltype(&ftdi_set_baudrate) setBaudrate = nullptr;
  decltype(&ftdi_set_latency_timer) setLatency = nullptr;
  decltype(&ftdi_read_data_set_chunksize) setChunksize = nullptr;
  decltype(&ftdi_read_eeprom_location) readEeprom = nullptr;
  decltype(&ftdi_write_data) writeData = nullptr;
  decltype(&ftdi_read_data) readData = nullptr;
  decltype(&ftdi_tcioflush) tcioflush = nullptr;  // 1.5 and later
  PurgeBuffersFn purgeBuffers = nullptr;          // before 1.5
  bool atLeast15 = false;
};

// Owns the dlopen handle. The function pointers in FtdiApi are valid only while this object lives.
class Library {
 public:
  explicit Library(void* handle) : handle_(handle) {}
  ~Library() { dlclose(handle_); }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  void* handle() const { return handle_; }

 private:
  void* handle_;
};

std::unique_ptr<Library> LoadLibrary(const std::string& name, FtdiApi& api, std::string& error) {
  // Clears any older error, so that the text read after a failed dlopen belongs to this call.
  dlerror();
  void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    error = reason != nullptr ? reason : "cannot load " + name;
    return nullptr;
  }
  // Owned from here on, so each early return below unloads the library again.
  auto library = std::make_unique<Library>(handle);
  bool complete = true;
  // Stores the symbol's address in the given field. The first missing required symbol is the one
  // reported; later ones leave error alone. The two flush functions are optional here because
  // which one is needed depends on the version, known only further down.
  const auto resolve = [&](auto& function, const char* symbol, bool required) {
    function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(handle, symbol));
    if (function == nullptr && required && complete) {
      error = name + ": missing " + symbol;
      complete = false;
    }
  };
  resolve(api.newContext, "ftdi_new", true);
  resolve(api.freeContext, "ftdi_free", true);
  resolve(api.libraryVersion, "ftdi_get_library_version", true);
  resolve(api.findAll, "ftdi_usb_find_all", true);
  resolve(api.listFree, "ftdi_list_free", true);
  resolve(api.getStrings, "ftdi_usb_get_strings2", true);
  resolve(api.openDev, "ftdi_usb_open_dev", true);
  resolve(api.close, "ftdi_usb_close", true);
  resolve(api.reset, "ftdi_usb_reset", true);
  resolve(api.setBaudrate, "ftdi_set_baudrate", true);
  resolve(api.setLatency, "ftdi_set_latency_timer", true);
  resolve(api.setChunksize, "ftdi_read_data_set_chunksize", true);
  resolve(api.readEeprom, "ftdi_read_eeprom_location", true);
  resolve(api.writeData, "ftdi_write_data", true);
  resolve(api.readData, "ftdi_read_data", true);
  resolve(api.tcioflush, "ftdi_tcioflush", false);
  resolve(api.purgeBuffers, "ftdi_usb_purge_buffers", false);
  if (!complete)
    return nullptr;
  const ftdi_version_info version = api.libraryVersion();
  // 1.4 gives false, 1.5 and 2.0 give true. The test on major alone keeps a 2.0 from failing on
  // its minor number.
  api.atLeast15 = version.major > 1 || (version.major == 1 && version.minor >= 5);
  if (api.atLeast15 ? api.tcioflush == nullptr : api.purgeBuffers == nullptr) {
    error = name + ": missing " + (api.atLeast15 ? "ftdi_tcioflush" : "ftdi_usb_purge_buffers");
    return nullptr;
  }
  return library;
}

// entry points into a list owned by the Enumeration that made it, so it must not be used after
// that object is gone. The two strings are copies.
struct UsbDevice {
  ftdi_device_list* entry;
  std::string description;
  std::string serial;
};

// Every FTDI device with the default IDs whose strings can be read, in one
// context; the lists stay alive (and the libusb devices referenced) until
// the object goes.
class Enumeration {
 public:
  Enumeration(const FtdiApi& api, ftdi_context* context) : api_(api) {
    // One search per product ID, so devices are ordered by product ID as in kFtdiProducts and then
    // as libftdi lists them. Which device counts as first depends on this order.
    for (const int product : kFtdiProducts) {
      ftdi_device_list* list = nullptr;
      if (api.findAll(context, &list, kFtdiVendor, product) < 0)
        continue;
      lists_.push_back(list);
      for (ftdi_device_list* entry = list; entry != nullptr; entry = entry->next) {
        char description[kUsbStringBytes] = {};
        char serial[kUsbStringBytes] = {};
        if (api.getStrings(context, entry->dev, nullptr, 0, description, sizeof description, serial,
                           sizeof serial) < 0) {
          continue;  // a device busy elsewhere or without strings is not ours
        }
        description[kUsbStringBytes - 1] = serial[kUsbStringBytes - 1] = '\0';
        devices.push_back({entry, description, serial});
      }
    }
  }
  ~Enumeration() {
    for (ftdi_device_list* list : lists_)
      api_.listFree(&list);
  }
  Enumeration(const Enumeration&) = delete;
  Enumeration& operator=(const Enumeration&) = delete;

  std::vector<UsbDevice> devices;

 private:
  const FtdiApi& api_;
  std::vector<ftdi_device_list*> lists_;
};

class LibFtdiDriver final : public Ftd2xx {
 public:
  // Takes over a library that LoadLibrary has already checked, together with the matching
  // pointers.
  LibFtdiDriver(std::unique_ptr<Library> library, const FtdiApi& api)
      : library_(std::move(library)), api_(api) {}
  ~LibFtdiDriver() override;

  FT_STATUS ListDevices(void* arg1, void* arg2, uint32_t flags) override;
  FT_STATUS OpenEx(const char* arg, uint32_t flags, FT_HANDLE* handle) override;
  FT_STATUS ResetDevice(FT_HANDLE handle) override;
  FT_STATUS SetBaudRate(FT_HANDLE handle, uint32_t baud) override;
  FT_STATUS Purge(FT_HANDLE handle, uint32_t mask) override;
  FT_STATUS SetTimeouts(FT_HANDLE handle, uint32_t readMs, uint32_t writeMs) override;
  FT_STATUS SetUSBParameters(FT_HANDLE handle, uint32_t inSize, uint32_t outSize) override;
  FT_STATUS ReadEE(FT_HANDLE handle, uint32_t wordOffset, uint16_t* value) override;
  FT_STATUS Write(FT_HANDLE handle, const void* data, uint32_t size, uint32_t* written) override;
  FT_STATUS Read(FT_HANDLE handle, void* data, uint32_t size, uint32_t* read) override;
  FT_STATUS GetQueueStatus(FT_HANDLE handle, uint32_t* queued) override;
  FT_STATUS Close(FT_HANDLE handle) override;

 private:
  // One open device. It is held by unique_ptr and stays at one address, which serves as the handle
  // and is also what the reader thread works on.
  struct Device {
    ftdi_context* context = nullptr;
    // A libftdi context is not thread-safe: every call on it holds usbMutex.
    // The reader releases it between transfers and steps aside while
    // usbWaiters says someone else wants it.
    std::mutex usbMutex;
    // A plain mutex makes no promise of turns, and the reader could take it again at once. This
    // count tells it to pause after a transfer.
    std::atomic<int> usbWaiters{0};
    // Guards the ring and the status below; the reader fills, Read drains.
    std::mutex ringMutex;
    std::condition_variable ringChanged;
    std::vector<uint8_t> ring = std::vector<uint8_t>(kRingBytes);
    size_t ringHead = 0;  // oldest byte
    // Bytes held. The write position is not stored but follows from ringHead and ringFill, so a
    // full ring and an empty one cannot be confused.
    size_t ringFill = 0;
    bool gone = false;        // unplugged or broken: latched
    bool overflowed = false;  // the ring was full; cleared by a purge
    // Read under ringMutex by Read; the time-outs of the USB transfers themselves are kept in the
    // libftdi context.
    uint32_t readTimeoutMs = 500;
    std::atomic<bool> stopReader{false};
    std::thread reader;
  };

  // Holds the device's usbMutex for one libftdi call.
  class UsbLock {
   public:
    explicit UsbLock(Device& device) : device_(device) {
      // Counted before the lock is asked for and uncounted once it is held, so the number covers
      // only callers still waiting. The reader uses a plain lock_guard and does not count itself.
      ++device_.usbWaiters;
      device_.usbMutex.lock();
      --device_.usbWaiters;
    }
    ~UsbLock() { device_.usbMutex.unlock(); }
    UsbLock(const UsbLock&) = delete;
    UsbLock& operator=(const UsbLock&) = delete;

   private:
    Device& device_;
  };

  Device* Find(FT_HANDLE handle);
  // FT_IO_ERROR once the device is gone: it answers nothing else.
  static FT_STATUS Gone(Device& device);
  static void MarkGone(Device& device);
  // What Read and GetQueueStatus report first; the caller holds ringMutex.
  static FT_STATUS QueueFailure(const Device& device) {
    // A lost device outranks an overflow: a purge can clear the overflow, but nothing clears gone.
    return device.gone ? FT_IO_ERROR : device.overflowed ? FT_INSUFFICIENT_RESOURCES : FT_OK;
  }
  void ReaderLoop(Device& device);
  // Empties our ring; the caller holds the usbMutex, so no transfer is
  // half-way into it.
  static void EmptyRing(Device& device);

  // Declared first and so destroyed last: the library stays loaded while the other members are
  // torn down.
  std::unique_ptr<Library> library_;
  FtdiApi api_;
  // Guards devices_; each Device guards itself.
  std::mutex devicesMutex_;
  std::vector<std::unique_ptr<Device>> devices_;
  // Guards listed_: the last enumeration, refreshed by each count query so
  // that the by-index queries after it see the same list.
  std::mutex listMutex_;
  // Description and serial of each listed device, in enumeration order. Copies, so they outlive
  // the context they were read with.
  std::vector<std::pair<std::string, std::string>> listed_;
  bool haveListing_ = false;
};

LibFtdiDriver::~LibFtdiDriver() {
  // The pointers are collected first because Close takes devicesMutex_ itself; calling it with the
  // lock held would deadlock.
  std::vector<Device*> open;
  {
    std::lock_guard lock(devicesMutex_);
    for (const auto& device : devices_)
      open.push_back(device.get());
  }
  for (Device* device : open)
    Close(device);
}

// Compares addresses without following the handle, so null or a handle already closed gives null
// here. The lock ends on return, so the caller must not close a device while another call on it is
// under way.
LibFtdiDriver::Device* LibFtdiDriver::Find(FT_HANDLE handle) {
  std::lock_guard lock(devicesMutex_);
  for (const auto& device : devices_) {
    if (device.get() == handle)
      return device.get();
  }
  return nullptr;
}

FT_STATUS LibFtdiDriver::Gone(Device& device) {
  std::lock_guard lock(device.ringMutex);
  return device.gone ? FT_IO_ERROR : FT_OK;
}

void LibFtdiDriver::MarkGone(Device& device) {
  {
    std::lock_guard lock(device.ringMutex);
    device.gone = true;
  }
  // Wakes a Read that is waiting for bytes, so it reports the loss at once instead of running to
  // its time-out.
  device.ringChanged.notify_all();
}

void LibFtdiDriver::EmptyRing(Device& device) {
  std::lock_guard lock(device.ringMutex);
  device.ringHead = 0;
  device.ringFill = 0;
  device.overflowed = false;
}

// Runs on the device's own thread until Close sets stopReader or a transfer fails. Each round does
// one transfer under usbMutex, then wakes waiting readers and pauses if there is nothing to do or
// someone else wants the device.
void LibFtdiDriver::ReaderLoop(Device& device) {
  // libftdi keeps no receive queue; the reader thread and its ring are ours.
  std::vector<uint8_t> chunk(kReaderChunk);
  while (!device.stopReader.load()) {
    int got = 0;
    {
      std::lock_guard usb(device.usbMutex);
      got = api_.readData(device.context, chunk.data(), static_cast<int>(chunk.size()));
      if (got > 0) {
        // Filled while still holding usbMutex, so a purge sees either none or
        // all of this transfer.
        std::lock_guard lock(device.ringMutex);
        const size_t bytes = static_cast<size_t>(got);
        // A transfer that does not fit is dropped whole, and the ring keeps what it had. From then
        // on Read and GetQueueStatus fail until a purge clears the flag.
        if (device.ringFill + bytes > device.ring.size()) {
          // Losing bytes silently would shift every later frame: say so.
          device.overflowed = true;
        } else {
          // The copy wraps at the end of the ring. With head 1,048,000 and fill 500 the tail is
          // 1,048,500; of 200 new bytes 76 go there, up to the end at 1,048,576, and 124 go to the
          // start.
          size_t tail = (device.ringHead + device.ringFill) % device.ring.size();
          for (size_t done = 0; done < bytes;) {
            const size_t run = std::min(bytes - done, device.ring.size() - tail);
            std::memcpy(device.ring.data() + tail, chunk.data() + done, run);
            done += run;
            tail = (tail + run) % device.ring.size();
          }
          device.ringFill += bytes;
        }
      }
    }
    // Handled after both locks are released, because MarkGone takes ringMutex itself.
    if (got < 0) {
      // Unplugged or broken: every later call reports it; this thread ends.
      MarkGone(device);
      return;
    }
    if (got > 0)
      device.ringChanged.notify_all();  // also after an overflow
    // An empty transfer means no stream at present, and the pause keeps the loop from spinning.
    // After data the loop goes straight on unless a caller is waiting; 50 microseconds then give
    // it time to take usbMutex.
    if (got == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } else if (device.usbWaiters.load() > 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  }
}

FT_STATUS LibFtdiDriver::ListDevices(void* arg1, void* arg2, uint32_t flags) {
  const bool count = flags == FT_LIST_NUMBER_ONLY;
  const bool byDescription = flags == (FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION);
  const bool bySerial = flags == (FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER);
  if (count ? arg1 == nullptr : (!byDescription && !bySerial) || arg2 == nullptr) {
    return FT_INVALID_PARAMETER;
  }
  std::lock_guard lock(listMutex_);
  // An index query enumerates only if no listing exists yet. Otherwise it uses the stored one, so
  // index 1 still means the same device if another was plugged in since the count.
  if (count || !haveListing_) {
    ftdi_context* context = api_.newContext();
    if (context == nullptr)
      return FT_INSUFFICIENT_RESOURCES;
    {
      Enumeration enumeration(api_, context);
      listed_.clear();
      for (const UsbDevice& device : enumeration.devices) {
        listed_.emplace_back(device.description, device.serial);
      }
    }
    // The block above has ended the Enumeration first: its lists must be freed before the context
    // they came from.
    api_.freeContext(context);
    haveListing_ = true;
  }
  if (count) {
    *static_cast<uint32_t*>(arg1) = static_cast<uint32_t>(listed_.size());
    return FT_OK;
  }
  const uintptr_t index = reinterpret_cast<uintptr_t>(arg1);
  // Any index gives this when nothing is listed, since the size is then 0.
  if (index >= listed_.size())
    return FT_DEVICE_NOT_FOUND;
  return CopyListedText(byDescription ? listed_[index].first : listed_[index].second, arg2, flags);
}

FT_STATUS LibFtdiDriver::OpenEx(const char* arg, uint32_t flags, FT_HANDLE* handle) {
  if (arg == nullptr || handle == nullptr ||
      (flags != FT_OPEN_BY_SERIAL_NUMBER && flags != FT_OPEN_BY_DESCRIPTION)) {
    return FT_INVALID_PARAMETER;
  }
  // Each open device has a context of its own, and the enumeration below runs in it because
  // openDev needs a device found through the same context.
  ftdi_context* context = api_.newContext();
  if (context == nullptr)
    return FT_INSUFFICIENT_RESOURCES;
  if (api_.atLeast15) {
    // Take the chip from ftdi_sio for the run and give it back on close.
    context->module_detach_mode = AUTO_DETACH_REATACH_SIO_MODULE;
  }
  // Stays as it is when no listed device carries the text.
  FT_STATUS status = FT_DEVICE_NOT_FOUND;
  {
    Enumeration enumeration(api_, context);
    for (const UsbDevice& device : enumeration.devices) {
      const std::string& name =
          flags == FT_OPEN_BY_SERIAL_NUMBER ? device.serial : device.description;
      if (name != arg)
        continue;
      // The search ends at the first match even if opening it fails, so a second device with the
      // same description is not opened in its place.
      status = api_.openDev(context, device.entry->dev) < 0 ? FT_DEVICE_NOT_OPENED : FT_OK;
      break;
    }
  }
  // A short latency timer makes the chip hand over small amounts at once,
  // for a steady stream.
  if (status == FT_OK && api_.setLatency(context, kLatencyMs) < 0) {
    api_.close(context);
    status = FT_DEVICE_NOT_OPENED;
  }
  // The one exit for each failure after the context was made; the Enumeration is already gone
  // here, so the context can be freed.
  if (status != FT_OK) {
    api_.freeContext(context);
    return status;
  }
  auto device = std::make_unique<Device>();
  device->context = context;
  Device* raw = device.get();
  // Started once the context is set, since the thread uses it right away. The thread keeps the raw
  // pointer, which stays valid when the unique_ptr moves into devices_ because the Device itself
  // does not move.
  raw->reader = std::thread([this, raw] { ReaderLoop(*raw); });
  {
    std::lock_guard lock(devicesMutex_);
    devices_.push_back(std::move(device));
  }
  *handle = raw;
  return FT_OK;
}

FT_STATUS LibFtdiDriver::ResetDevice(FT_HANDLE handle) {
  Device* device = Find(handle);
  if (device == nullptr)
    return FT_INVALID_HANDLE;
  // Nonzero is a failure, so the test both fetches the status and decides. The setters below and
  // Write begin in the same way: unknown handle first, then a lost device.
  if (const FT_STATUS gone = Gone(*device))
    return gone;
  UsbLock usb(*device);
  // The latency is set again after the reset, so the 2 ms hold whatever the reset does to the
  // timer.
  if (api_.reset(device->context) < 0 || api_.setLatency(device->context, kLatencyMs) < 0) {
    return FT_IO_ERROR;
  }
  return FT_OK;
}

FT_STATUS LibFtdiDriver::SetBaudRate(FT_HANDLE handle, uint32_t baud) {
  Device* device = Find(handle);
  if (device == nullptr)
    return FT_INVALID_HANDLE;
  if (const FT_STATUS gone = Gone(*device))
    return gone;
  if (baud == 0 || baud > 3'000'000)
    return FT_INVALID_BAUD_RATE;
  UsbLock usb(*device);
  return api_.setBaudrate(device->context, static_cast<int>(baud)) < 0 ? FT_IO_ERROR : FT_OK;
}

FT_STATUS LibFtdiDriver::Purge(FT_HANDLE handle, uint32_t mask) {
  Device* device = Find(handle);
  if (device == nullptr)
    return FT_INVALID_HANDLE;
  if (const FT_STATUS gone = Gone(*device))
    return gone;
  // With neither bit set there is nothing to empty, and the chip is not touched.
  if ((mask & (FT_PURGE_RX | FT_PURGE_TX)) == 0)
    return FT_OK;
  UsbLock usb(*device);
  const int result =
      api_.atLeast15 ? api_.tcioflush(device->context) : api_.purgeBuffers(device->context);
  if (result < 0)
    return FT_IO_ERROR;
  // Done after the chip's flush and under the same usbMutex. Were the lock released between the
  // two, the reader could bring in a transfer that the purge would then throw away.
  if (mask & FT_PURGE_RX)
    EmptyRing(*device);
  return FT_OK;
}

FT_STATUS LibFtdiDriver::SetTimeouts(FT_HANDLE handle, uint32_t readMs, uint32_t writeMs) {
  Device* device = Find(handle);
  if (device == nullptr)
    return FT_INVALID_HANDLE;
  if (const FT_STATUS gone = Gone(*device))
    return gone;
  {
    UsbLock usb(*device);
    // The context's fields are used by the reader's transfers, hence usbMutex. They are ints, so
    // larger values are capped at INT32_MAX rather than turning negative.
    device->context->usb_read_timeout = static_cast<int>(std::min<uint32_t>(readMs, INT32_MAX));
    device->context->usb_write_timeout = static_cast<int>(std::min<uint32_t>(writeMs, INT32_MAX));
  }
  // usbMutex is released by now. A Read already waiting keeps the deadline it worked out from the
  // old value.
  std::lock_guard lock(device->ringMutex);
  device->readTimeoutMs = readMs;
  return FT_OK;
}

FT_STATUS LibFtdiDriver::SetUSBParameters(FT_HANDLE handle, uint32_t inSize, uint32_t) {
  Device* device = Find(handle);
  if (device == nullptr)
    return FT_INVALID_HANDLE;
  if (const FT_STATUS gone = Gone(*device))
    return gone;
  if (inSize < 64 || inSize > 65536 || inSize % 64 != 0)
    return FT_INVALID_PARAMETER;
  UsbLock usb(*device);
  return api_.setChunksize(device->context, inSize) < 0 ? FT_IO_ERROR : FT_OK;
}

FT_STATUS LibFtdiDriver::ReadEE(FT_HANDLE handle, uint32_t wordOffset, uint16_t* value) {
  Device* device = Find(handle);
  if (device == nullptr)
    return FT_INVALID_HANDLE;
  if (const FT_STATUS gone = Gone(*device))
    return gone;
  if (value == nullptr || wordOffset > 0xff)
    return FT_INVALID_PARAMETER;
  // Read into a local, so the caller's value changes only on success.
  unsigned short word = 0;
  int result;
  {
    UsbLock usb(*device);
    result = api_.readEeprom(device->context, static_cast<int>(wordOffset), &word);
  }
  if (result == -2)
    return FT_IO_ERROR;  // the device is gone
  if (result < 0)
    return FT_EEPROM_READ_FAILED;
  *value = word;
  return FT_OK;
}

FT_STATUS LibFtdiDriver::Write(FT_HANDLE handle, const void* data, uint32_t size,
                               uint32_t* written) {
  // Zeroed before any check, so a refused or failed call also reports 0 bytes.
  if (written != nullptr)
    *written = 0;
  if (written == nullptr || (data == nullptr && size != 0) || size > INT32_MAX) {
    return FT_INVALID_PARAMETER;
  }
  Device* device = Find(handle);
  if (device == nullptr)
    return FT_INVALID_HANDLE;
  if (const FT_STATUS gone = Gone(*device))
    return gone;
  int result;
  {
    UsbLock usb(*device);
    result = api_.writeData(device->context, static_cast<const unsigned char*>(data),
                            static_cast<int>(size));
  }
  // A failed write counts as the loss of the device: later calls get FT_IO_ERROR, and a Read
  // waiting on another thread wakes up.
  if (result < 0) {
    MarkGone(*device);
    return FT_IO_ERROR;
  }
  *written = static_cast<uint32_t>(result);
  // The count may be below size and the status still FT_OK; the caller has to compare, as Transact
  // does.
  return FT_OK;
}

FT_STATUS LibFtdiDriver::Read(FT_HANDLE handle, void* data, uint32_t size, uint32_t* read) {
  if (read != nullptr)
    *read = 0;
  if (read == nullptr || (data == nullptr && size != 0))
    return FT_INVALID_PARAMETER;
  Device* device = Find(handle);
  if (device == nullptr)
    return FT_INVALID_HANDLE;
  std::unique_lock lock(device->ringMutex);
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(device->readTimeoutMs);
  // The wait releases ringMutex so that the reader can fill the ring. It ends when size bytes are
  // there, on a failure, or at the deadline; a size of 0 is met at once.
  device->ringChanged.wait_until(
      lock, deadline, [&] { return device->ringFill >= size || QueueFailure(*device) != FT_OK; });
  // Checked before any byte is handed out, so after a loss or an overflow even bytes still in the
  // ring are withheld.
  if (const FT_STATUS failure = QueueFailure(*device))
    return failure;
  // After a time-out this is whatever has arrived: 3000 asked for and 1200 in the ring gives 1200
  // with FT_OK.
  const size_t take = std::min<size_t>(size, device->ringFill);
  uint8_t* out = static_cast<uint8_t*>(data);
  for (size_t done = 0; done < take;) {
    // At most two rounds: one up to the end of the ring, and if bytes are still owed, one from its
    // start.
    const size_t run = std::min(take - done, device->ring.size() - device->ringHead);
    std::memcpy(out + done, device->ring.data() + device->ringHead, run);
    done += run;
    device->ringHead = (device->ringHead + run) % device->ring.size();
  }
  device->ringFill -= take;
  *read = static_cast<uint32_t>(take);
  return FT_OK;
}

FT_STATUS LibFtdiDriver::GetQueueStatus(FT_HANDLE handle, uint32_t* queued) {
  if (queued == nullptr)
    return FT_INVALID_PARAMETER;
  Device* device = Find(handle);
  if (device == nullptr)
    return FT_INVALID_HANDLE;
  std::lock_guard lock(device->ringMutex);
  // On failure queued is left as it was.
  if (const FT_STATUS failure = QueueFailure(*device))
    return failure;
  *queued = static_cast<uint32_t>(device->ringFill);
  return FT_OK;
}

FT_STATUS LibFtdiDriver::Close(FT_HANDLE handle) {
  std::unique_ptr<Device> device;
  {
    // The device leaves the list before it is torn down, so a second Close of the handle gets
    // FT_INVALID_HANDLE. The lock ends with this block, and waiting for the thread does not hold
    // up calls on other devices.
    std::lock_guard lock(devicesMutex_);
    const auto it = std::find_if(devices_.begin(), devices_.end(),
                                 [&](const auto& d) { return d.get() == handle; });
    if (it == devices_.end())
      return FT_INVALID_HANDLE;
    device = std::move(*it);
    devices_.erase(it);
  }
  // The thread must have ended before the context is closed and freed, because its transfers use
  // it. The join lasts until the transfer under way returns and the loop sees the flag.
  device->stopReader.store(true);
  device->reader.join();
  // A gone device cannot be closed cleanly; its context is freed all the same.
  api_.close(device->context);
  api_.freeContext(device->context);
  return FT_OK;
}

}  // namespace

bool DriverLibraryAvailable(std::string& error, const std::string& library) {
  FtdiApi api;
  // The temporary Library goes at the end of this statement, so the check does not keep the
  // library loaded.
  return LoadLibrary(library, api, error) != nullptr;
}

std::unique_ptr<Ftd2xx> MakeLibFtdiDriver(std::string& error, const std::string& library) {
  FtdiApi api;
  std::unique_ptr<Library> loaded = LoadLibrary(library, api, error);
  if (loaded == nullptr)
    return nullptr;
  // The driver copies the pointers and takes over the library they point into, so both last as
  // long as it does.
  return std::make_unique<LibFtdiDriver>(std::move(loaded), api);
}

}  // namespace ktv
