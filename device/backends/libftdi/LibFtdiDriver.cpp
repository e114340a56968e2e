/*
 * Serves the Ftd2xx calls through libftdi. OpenEx opens the matching device on a fresh context,
 * sets the latency, starts a stream on it and gives out the address of the new Device as the
 * handle; later calls look that address up under devicesMutex_. Control calls and writes go to
 * libftdi once the stream reports good health, while reads and queue counts are answered by the
 * stream. When a libftdi call fails, a look at whether the device is still on the bus helps choose
 * the status. Listings are kept apart from open devices, under a mutex of their own.
 */
#include "device/backends/libftdi/LibFtdiDriver.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <mutex>
#include <vector>

#include "device/DeviceStatus.h"
#include "device/DriverArguments.h"
#include "device/backends/libftdi/LibFtdiEnumeration.h"
#include "device/backends/libftdi/LibFtdiLibrary.h"
#include "device/backends/libftdi/LibFtdiStream.h"

namespace ktv {

namespace {

constexpr unsigned char kLatencyMs = LibFtdiStream::kLatencyMs;
constexpr int kEepromGone = -2;  // ftdi_read_eeprom_location: device unavailable

struct ListedDevice {
  std::string description;
  std::string serial;
};

class LibFtdiDriver final : public Ftd2xx {
 public:
  LibFtdiDriver(std::unique_ptr<LibFtdiLibrary> library, UsbSystemPaths paths)
      : library_(std::move(library)), api_(library_->api()), paths_(std::move(paths)) {}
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
  std::vector<UnopenableDevice> UnopenableDevices() override;
  LinkFault TakeLinkFault(FT_HANDLE handle) override;

 private:
  // The address of this struct is the handle, so it is held by unique_ptr and stays put when
  // devices_ grows.
  struct Device {
    ftdi_context* context = nullptr;
    std::unique_ptr<LibFtdiStream> stream;
    // Passed to the stream by each Read; 500 holds until SetTimeouts is called. Atomic, so one
    // thread may set it while another reads.
    std::atomic<uint32_t> readTimeoutMs{500};
  };

  Device* Find(FT_HANDLE handle);
  // After a failed libftdi call: whether the device left the bus (then it
  // stays failed for every later call).
  bool DeviceGone(Device& device);
  // After a failed libftdi call: FT_IO_ERROR for a device that is gone; one
  // still there that failed a request (most often a time-out) stopped
  // answering, the communication failure.
  FT_STATUS CallFailed(Device& device);
  // FT_INVALID_HANDLE, the stream's Health, or FT_OK with device set.
  FT_STATUS Usable(FT_HANDLE handle, Device*& device);

  // Must stay above api_, which the constructor fills from library_->api(), and above devices_, so
  // the library is destroyed after them.
  std::unique_ptr<LibFtdiLibrary> library_;
  const LibFtdiApi& api_;
  const UsbSystemPaths paths_;
  // Guards devices_; each Device's stream guards itself, and its libftdi
  // context is used by one caller at a time, as a D2XX handle is.
  std::mutex devicesMutex_;
  std::vector<std::unique_ptr<Device>> devices_;
  // Guards the last enumeration, refreshed by each count query so that the
  // by-index queries after it see the same list.
  std::mutex listMutex_;
  std::vector<ListedDevice> listed_;
  std::vector<UnopenableDevice> unopenable_;
  // False until an enumeration succeeds, and again after one fails, so the next query by index
  // walks the bus anew.
  bool haveListing_ = false;
};

LibFtdiDriver::~LibFtdiDriver() {
  // The pointers are copied first because Close takes devicesMutex_ itself and erases from
  // devices_; calling it inside the locked loop would lock the mutex twice.
  std::vector<Device*> open;
  {
    std::lock_guard lock(devicesMutex_);
    for (const auto& device : devices_)
      open.push_back(device.get());
  }
  for (Device* device : open)
    Close(device);
}

// Compares addresses without dereferencing the handle, so an unknown or already closed one gives
// null. The lock ends on return and does not keep the Device alive: a handle must not be closed
// while another call still uses it.
LibFtdiDriver::Device* LibFtdiDriver::Find(FT_HANDLE handle) {
  std::lock_guard lock(devicesMutex_);
  for (const auto& device : devices_) {
    if (device.get() == handle)
      return device.get();
  }
  return nullptr;
}

FT_STATUS LibFtdiDriver::Usable(FT_HANDLE handle, Device*& device) {
  device = Find(handle);
  if (device == nullptr)
    return FT_INVALID_HANDLE;
  return device->stream->Health();
}

bool LibFtdiDriver::DeviceGone(Device& device) {
  // The configuration value is not used; the request is a probe. Errors other than
  // LIBUSB_ERROR_NO_DEVICE do not mark the device gone, but a stream that already reports
  // FT_IO_ERROR still makes the answer true.
  int configuration = 0;
  if (device.context->usb_dev == nullptr ||
      api_.getConfiguration(device.context->usb_dev, &configuration) == LIBUSB_ERROR_NO_DEVICE) {
    device.stream->MarkGone();
  }
  return device.stream->Health() == FT_IO_ERROR;
}

FT_STATUS LibFtdiDriver::CallFailed(Device& device) {
  if (DeviceGone(device))
    return FT_IO_ERROR;
  device.stream->NoteFault(LinkFault::kNotAnswering);
  return kCommunicationFailure;
}

FT_STATUS LibFtdiDriver::ListDevices(void* arg1, void* arg2, uint32_t flags) {
  // FT_OK is 0, so the branch is taken for a failure status alone; the other calls use the same
  // form.
  if (const FT_STATUS status = CheckListArguments(arg1, arg2, flags))
    return status;
  const bool count = flags == FT_LIST_NUMBER_ONLY;
  const bool byDescription = flags == (FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION);
  std::lock_guard lock(listMutex_);
  // A count query walks the bus each time; a query by index does so only when no good listing
  // exists. A caller therefore asks for the count first and then for the indexes below it.
  if (count || !haveListing_) {
    // A listing that fails leaves none behind: an earlier one's devices are no answer now.
    listed_.clear();
    unopenable_.clear();
    haveListing_ = false;
    ftdi_context* context = api_.newContext();
    if (context == nullptr)
      return FT_INSUFFICIENT_RESOURCES;
    bool busListed = false;
    {
      // The inner block destroys the enumeration before freeContext releases the context it was
      // given.
      FtdiEnumeration enumeration(api_, context, paths_.sysfs);
      busListed = enumeration.busError == 0;
      for (const FtdiBusDevice& device : enumeration.devices) {
        if (device.openError == 0) {
          listed_.push_back({device.description, device.serial});
        } else {
          // A device that cannot be opened takes no index: of three devices with the second
          // unopenable, the count is 2 and index 1 names the third.
          unopenable_.push_back(
              {device.description, device.serial, OpenProblemText(device, paths_.nodes)});
        }
      }
    }
    api_.freeContext(context);
    // A bus that cannot be read is a failure, not a bus with nothing on it.
    if (!busListed)
      return FT_IO_ERROR;
    // Set for an empty list too: a bus that was read and holds no device is a valid answer, and
    // queries by index then give FT_DEVICE_NOT_FOUND.
    haveListing_ = true;
  }
  if (count) {
    *static_cast<uint32_t*>(arg1) = static_cast<uint32_t>(listed_.size());
    return FT_OK;
  }
  // For a query by index arg1 is the number itself, carried in the pointer; for a count it points
  // to the uint32_t to fill.
  const uintptr_t index = reinterpret_cast<uintptr_t>(arg1);
  if (index >= listed_.size())
    return FT_DEVICE_NOT_FOUND;
  return CopyListedText(byDescription ? listed_[index].description : listed_[index].serial, arg2,
                        flags);
}

std::vector<UnopenableDevice> LibFtdiDriver::UnopenableDevices() {
  // The copy is made under the lock, since the next enumeration clears the list.
  std::lock_guard lock(listMutex_);
  return unopenable_;
}

FT_STATUS LibFtdiDriver::OpenEx(const char* arg, uint32_t flags, FT_HANDLE* handle) {
  if (const FT_STATUS status = CheckOpenArguments(arg, flags, handle))
    return status;
  ftdi_context* context = api_.newContext();
  if (context == nullptr)
    return FT_INSUFFICIENT_RESOURCES;
  // Take the chip from ftdi_sio for the run and give it back on close.
  context->module_detach_mode = AUTO_DETACH_REATACH_SIO_MODULE;
  // The first listed device with that text is the answer, opened or not (one open already
  // is listed too), so opening by description opens the first KTV-58 listed. One the listing
  // could not open is not listed: passed over, it makes "not opened" of "not found".
  FT_STATUS status = FT_DEVICE_NOT_FOUND;
  {
    // Walks the bus again rather than using listed_, so opening needs no earlier ListDevices. The
    // open happens inside this block, while the enumeration that supplied device.dev still exists.
    FtdiEnumeration enumeration(api_, context, paths_.sysfs);
    for (const FtdiBusDevice& device : enumeration.devices) {
      const std::string& name =
          flags == FT_OPEN_BY_SERIAL_NUMBER ? device.serial : device.description;
      if (name != arg)
        continue;
      status = FT_DEVICE_NOT_OPENED;
      if (device.openError != 0)
        continue;
      if (api_.openDev(context, device.dev) == 0)
        status = FT_OK;
      break;
    }
  }
  // From here each failing step undoes what succeeded before it: the device is closed here or
  // after a failed Start, and the context is freed in one place below.
  if (status == FT_OK && api_.setLatency(context, kLatencyMs) < 0) {
    api_.close(context);
    status = FT_DEVICE_NOT_OPENED;
  }
  std::unique_ptr<LibFtdiStream> stream;
  if (status == FT_OK) {
    stream = std::make_unique<LibFtdiStream>(api_, context);
    if (!stream->Start()) {
      // The stream was built on this context, so it goes before the close.
      stream.reset();
      api_.close(context);
      status = FT_DEVICE_NOT_OPENED;
    }
  }
  if (status != FT_OK) {
    api_.freeContext(context);
    return status;
  }
  auto device = std::make_unique<Device>();
  device->context = context;
  device->stream = std::move(stream);
  // Taken before the move below, which leaves device null.
  Device* raw = device.get();
  {
    std::lock_guard lock(devicesMutex_);
    // Added once context and stream are both in place, so Find cannot return a half-built Device.
    devices_.push_back(std::move(device));
  }
  *handle = raw;
  return FT_OK;
}

FT_STATUS LibFtdiDriver::ResetDevice(FT_HANDLE handle) {
  Device* device = nullptr;
  if (const FT_STATUS status = Usable(handle, device))
    return status;
  // Reset comes first and the latency after it, so a successful call ends with the same latency
  // OpenEx set. A failed reset skips the second request.
  if (api_.reset(device->context) < 0 || api_.setLatency(device->context, kLatencyMs) < 0)
    return CallFailed(*device);
  return FT_OK;
}

FT_STATUS LibFtdiDriver::SetBaudRate(FT_HANDLE handle, uint32_t baud) {
  // The argument is checked before the handle, so a bad rate is reported even for a handle that is
  // not open.
  if (const FT_STATUS status = CheckBaudRate(baud))
    return status;
  Device* device = nullptr;
  if (const FT_STATUS status = Usable(handle, device))
    return status;
  if (api_.setBaudrate(device->context, static_cast<int>(baud)) < 0)
    return CallFailed(*device);
  return FT_OK;
}

FT_STATUS LibFtdiDriver::Purge(FT_HANDLE handle, uint32_t mask) {
  Device* device = nullptr;
  if (const FT_STATUS status = Usable(handle, device))
    return status;
  const bool rx = (mask & FT_PURGE_RX) != 0;
  const bool tx = (mask & FT_PURGE_TX) != 0;
  if (!rx && !tx)
    return FT_OK;
  // Flushes the receive side first; if that fails, the transmit side is not tried. A side that was
  // not asked for counts as done.
  const auto chipPurge = [&] {
    return (!rx || api_.tciflush(device->context) >= 0) &&
           (!tx || api_.tcoflush(device->context) >= 0);
  };
  // A purge that includes the receive side is handed to the stream, which holds received data of
  // its own; a transmit-only purge runs directly. The FT_IO_ERROR given here just marks failure,
  // as CallFailed picks the status returned.
  const FT_STATUS status =
      rx ? device->stream->Purge(chipPurge) : (chipPurge() ? FT_OK : FT_IO_ERROR);
  return status == FT_OK ? FT_OK : CallFailed(*device);
}

FT_STATUS LibFtdiDriver::SetTimeouts(FT_HANDLE handle, uint32_t readMs, uint32_t writeMs) {
  Device* device = nullptr;
  if (const FT_STATUS status = Usable(handle, device))
    return status;
  // libftdi keeps these as int, so larger values are capped: 0xFFFFFFFF becomes 2147483647 instead
  // of turning negative. The stream's own time-out below keeps the full value.
  device->context->usb_read_timeout = static_cast<int>(std::min<uint32_t>(readMs, INT32_MAX));
  device->context->usb_write_timeout = static_cast<int>(std::min<uint32_t>(writeMs, INT32_MAX));
  device->readTimeoutMs.store(readMs);
  return FT_OK;
}

// The in-transfer size is a request D2XX may round; ours is fixed by the
// stream's delivery target, so the call only checks its argument.
FT_STATUS LibFtdiDriver::SetUSBParameters(FT_HANDLE handle, uint32_t inSize, uint32_t) {
  if (const FT_STATUS status = CheckInTransferSize(inSize))
    return status;
  Device* device = nullptr;
  // An accepted size changes nothing, yet a closed handle or a failed stream is still reported.
  return Usable(handle, device);
}

FT_STATUS LibFtdiDriver::ReadEE(FT_HANDLE handle, uint32_t wordOffset, uint16_t* value) {
  if (const FT_STATUS status = CheckEepromArguments(wordOffset, value))
    return status;
  Device* device = nullptr;
  if (const FT_STATUS status = Usable(handle, device))
    return status;
  unsigned short word = 0;
  const int result = api_.readEeprom(device->context, static_cast<int>(wordOffset), &word);
  if (result == kEepromGone)
    return FT_IO_ERROR;
  // Unlike CallFailed, a device still present gives the EEPROM status and no kNotAnswering fault
  // is noted.
  if (result < 0)
    return DeviceGone(*device) ? FT_IO_ERROR : FT_EEPROM_READ_FAILED;
  *value = word;
  return FT_OK;
}

FT_STATUS LibFtdiDriver::Write(FT_HANDLE handle, const void* data, uint32_t size,
                               uint32_t* written) {
  if (const FT_STATUS status = CheckTransferArguments(data, size, written))
    return status;
  Device* device = nullptr;
  if (const FT_STATUS status = Usable(handle, device))
    return status;
  // The result is the number of bytes written, which can be below size, so callers must compare
  // written with what they asked for.
  const int result = api_.writeData(device->context, static_cast<const unsigned char*>(data),
                                    static_cast<int>(size));
  if (result < 0)
    return CallFailed(*device);
  *written = static_cast<uint32_t>(result);
  return FT_OK;
}

FT_STATUS LibFtdiDriver::Read(FT_HANDLE handle, void* data, uint32_t size, uint32_t* read) {
  if (const FT_STATUS status = CheckTransferArguments(data, size, read))
    return status;
  // Find rather than Usable: the stream gets the call even in bad health and chooses the status
  // itself.
  Device* device = Find(handle);
  if (device == nullptr)
    return FT_INVALID_HANDLE;
  return device->stream->Read(static_cast<uint8_t*>(data), size, *read,
                              device->readTimeoutMs.load());
}

FT_STATUS LibFtdiDriver::GetQueueStatus(FT_HANDLE handle, uint32_t* queued) {
  if (const FT_STATUS status = CheckQueueArgument(queued))
    return status;
  Device* device = Find(handle);
  if (device == nullptr)
    return FT_INVALID_HANDLE;
  return device->stream->QueueStatus(*queued);
}

LinkFault LibFtdiDriver::TakeLinkFault(FT_HANDLE handle) {
  Device* device = Find(handle);
  // A closed handle gives kNone, so a fault has to be taken before Close.
  return device != nullptr ? device->stream->TakeFault() : LinkFault::kNone;
}

FT_STATUS LibFtdiDriver::Close(FT_HANDLE handle) {
  std::unique_ptr<Device> device;
  {
    std::lock_guard lock(devicesMutex_);
    const auto it = std::find_if(devices_.begin(), devices_.end(),
                                 [&](const auto& d) { return d.get() == handle; });
    if (it == devices_.end())
      return FT_INVALID_HANDLE;
    // Moved out under the lock and torn down after it. Once erased, the handle is unknown to Find,
    // a second Close gives FT_INVALID_HANDLE, and ending this stream does not hold up calls on
    // other devices.
    device = std::move(*it);
    devices_.erase(it);
  }
  // The stream must end before its context is closed and freed.
  device->stream.reset();
  // A gone device cannot be closed cleanly; its context is freed all the same.
  api_.close(device->context);
  api_.freeContext(device->context);
  return FT_OK;
}

}  // namespace

std::unique_ptr<Ftd2xx> MakeLibFtdiDriver(std::string& error, const std::string& library,
                                          const UsbSystemPaths& paths) {
  std::unique_ptr<LibFtdiLibrary> loaded = LibFtdiLibrary::Load(library, error);
  if (loaded == nullptr)
    return nullptr;
  return MakeLibFtdiDriver(std::move(loaded), paths);
}

std::unique_ptr<Ftd2xx> MakeLibFtdiDriver(std::unique_ptr<LibFtdiLibrary> library,
                                          const UsbSystemPaths& paths) {
  // The library must not be null, as the constructor calls api() on it at once.
  return std::make_unique<LibFtdiDriver>(std::move(library), paths);
}

}  // namespace ktv
