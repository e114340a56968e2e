/*
 * Answers the usbfs ioctls that libusb makes on a umockdev device node, with an emulated chip
 * behind them. A submitted URB is either finished at once or kept in pending_ until the chip fills
 * it; finished ones wait in reapable_ until the caller reaps them. The node itself is a FIFO whose
 * writability tells a polling caller that something can be reaped. A pacer thread and each ioctl
 * bring the chip up to the present, and mutex_ guards the state that they share with the test's
 * own calls.
 */
#include "UsbfsFt232r.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

// umockdev works by preloading its library: a program that uses this
// emulation starts over with it when it is not there yet.
__attribute__((constructor)) void UnderUmockdev(int, char** argv, char**) {
  // Runs before main. Finding the library in LD_PRELOAD is what ends the restart, as the second
  // start returns here. execv comes back only if it fails, and the program then goes on without
  // the preload.
  const char* preload = std::getenv("LD_PRELOAD");
  if (preload != nullptr && std::strstr(preload, "libumockdev-preload") != nullptr)
    return;
  setenv("LD_PRELOAD", "libumockdev-preload.so.0", 1);
  execv("/proc/self/exe", argv);
}

}  // namespace

namespace ktv::test {
namespace {

// Bit 7 of an endpoint address marks the IN direction: 0x81 is endpoint 1 towards the host, 0x02
// is endpoint 2 away from it.
constexpr uint8_t kInEndpoint = 0x81;
constexpr uint8_t kOutEndpoint = 0x02;
constexpr size_t kSetupBytes = 8;
// Has to agree with the busnum 1 and devnum 2 given to the testbed, since libusb builds the node's
// path from those numbers.
constexpr char kNode[] = "/dev/bus/usb/001/002";

struct IoctlName {
  unsigned long request;
  const char* name;
};
// Serves only the log behind Ioctls(), and tests look for these exact strings. Being listed does
// not mean being supported: DISCONNECT_CLAIM is logged but gets ENOTTY, so a caller has to detach
// and claim in two steps.
const IoctlName kIoctlNames[] = {
    {USBDEVFS_GET_CAPABILITIES, "GET_CAPABILITIES"},
    {USBDEVFS_GETDRIVER, "GETDRIVER"},
    {USBDEVFS_IOCTL, "IOCTL"},
    {USBDEVFS_CLAIMINTERFACE, "CLAIMINTERFACE"},
    {USBDEVFS_RELEASEINTERFACE, "RELEASEINTERFACE"},
    {USBDEVFS_SUBMITURB, "SUBMITURB"},
    {USBDEVFS_REAPURBNDELAY, "REAPURBNDELAY"},
    {USBDEVFS_DISCARDURB, "DISCARDURB"},
    {USBDEVFS_SETCONFIGURATION, "SETCONFIGURATION"},
    {USBDEVFS_DISCONNECT_CLAIM, "DISCONNECT_CLAIM"},
};

// Device descriptor, then the whole configuration: one interface with a
// bulk IN and a bulk OUT endpoint of 64 bytes, as an FT232R has.
std::vector<unsigned char> Descriptors(uint16_t product) {
  // The first 18 bytes are the device descriptor. The other 32 are the configuration, 9 + 9 + 7 +
  // 7, and that total is also written in its own length field, so a change of size must be made in
  // both. Two-byte fields go low byte first: product 0x6001 becomes 0x01, 0x60. The string indexes
  // 1, 2 and 3 are the ones that Control answers.
  return {18,
          1,
          0x00,
          0x02,
          0,
          0,
          0,
          8,
          0x03,
          0x04,
          static_cast<unsigned char>(product),
          static_cast<unsigned char>(product >> 8),
          0x00,
          0x06,
          1,
          2,
          3,
          1,
          9,
          2,
          32,
          0,
          1,
          1,
          0,
          0xa0,
          45,
          9,
          4,
          0,
          0,
          2,
          0xff,
          0xff,
          0xff,
          2,
          7,
          5,
          kInEndpoint,
          2,
          64,
          0,
          0,
          7,
          5,
          kOutEndpoint,
          2,
          64,
          0,
          0};
}

// Widens each character to a UTF-16 unit with a zero high byte, so the text should be ASCII.
// "FTDI" gives a length of 2 + 2 * 4 = 10. The length is a single byte, which limits the text to
// 126 characters.
std::vector<unsigned char> StringDescriptor(const std::string& text) {
  std::vector<unsigned char> out = {static_cast<unsigned char>(2 + 2 * text.size()), 3};
  for (const char c : text) {
    out.push_back(static_cast<unsigned char>(c));
    out.push_back(0);
  }
  return out;
}

}  // namespace

UsbfsFt232r::UsbfsFt232r(const std::string& description, const std::string& serial, bool paced)
    : paced_(paced),
      start_(static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())) {
  chip_.description = description;
  chip_.serial = serial;
  chip_.unpaced = !paced;
  testbed_ = umockdev_testbed_new();
  gchar* sys = umockdev_testbed_add_device(
      testbed_, "usb", "1-1", nullptr,
      // attributes
      "idVendor", "0403", "idProduct", "6001", "bcdDevice", "0600", "busnum", "1", "devnum", "2",
      "speed", "12", "bConfigurationValue", "1", "bNumConfigurations", "1", "manufacturer", "FTDI",
      "product", description.c_str(), "serial", serial.c_str(), nullptr,
      // properties
      "DEVNAME", kNode, "DEVTYPE", "usb_device", "BUSNUM", "001", "DEVNUM", "002", "PRODUCT",
      "403/6001/600", nullptr);
  sysPath_ = sys;
  g_free(sys);
  std::vector<unsigned char> descriptors = Descriptors(chip_.product);
  umockdev_testbed_set_attribute_binary(testbed_, sysPath_.c_str(), "descriptors",
                                        descriptors.data(), static_cast<gint>(descriptors.size()));
  handler_ = umockdev_ioctl_base_new();
  g_signal_connect(handler_, "handle-ioctl", G_CALLBACK(&UsbfsFt232r::OnIoctl), this);
  GError* error = nullptr;
  // A failure here, or in mkfifo below, is only printed; construction goes on.
  if (!umockdev_testbed_attach_ioctl(testbed_, kNode, handler_, &error)) {
    g_printerr("umockdev: %s\n", error != nullptr ? error->message : "cannot attach");
    g_clear_error(&error);
  }
  gchar* root = umockdev_testbed_get_root_dir(testbed_);
  nodePath_ = std::string(root) + kNode;
  g_free(root);
  // The plain node is replaced with a FIFO because libusb polls the device for POLLOUT to learn of
  // finished URBs, and a FIFO's writability can be switched: full means nothing to reap, room
  // means something is there.
  unlink(nodePath_.c_str());
  g_mkdir_with_parents(nodePath_.substr(0, nodePath_.rfind('/')).c_str(), 0755);
  if (mkfifo(nodePath_.c_str(), 0666) != 0)
    g_printerr("umockdev: cannot make %s: %s\n", nodePath_.c_str(), g_strerror(errno));
  // Opening for both reading and writing does not wait for a peer and lets this one descriptor
  // fill and drain the FIFO. Without O_NONBLOCK, Silence would block once the FIFO is full.
  doorbell_ = open(nodePath_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  Silence();
  // Comes last, since the thread uses the chip and the doorbell right away.
  pacer_ = std::thread([this] { Pace(); });
}

UsbfsFt232r::~UsbfsFt232r() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  // The pacer must be gone before the doorbell closes, because finishing a URB reads from it. It
  // sees stop_ after its current sleep, about a millisecond at most when paced.
  pacer_.join();
  if (doorbell_ >= 0)
    close(doorbell_);
  g_object_unref(handler_);
  g_object_unref(testbed_);
}

// Counts from construction; the added 1 keeps the result from being 0.
uint64_t UsbfsFt232r::NowNs() const {
  return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) -
         start_ + 1;
}

// Takes a page out of the full FIFO, which makes it writable and wakes a caller polling for
// POLLOUT. If the FIFO is already empty, the read fails harmlessly and the node stays writable.
void UsbfsFt232r::Ring() {
  char page[4096];
  (void)!read(doorbell_, page, sizeof page);
}

// Fills the FIFO until a write would block, so polling for POLLOUT sleeps again.
void UsbfsFt232r::Silence() {
  static const char page[4096] = {};
  while (write(doorbell_, page, sizeof page) > 0) {
  }
}

// Drops repeats in a row, so the steady polling of a stream doesn't swell the log: SUBMITURB,
// SUBMITURB, REAPURBNDELAY is kept as two entries.
void UsbfsFt232r::Note(const char* name) {
  if (ioctls_.empty() || ioctls_.back() != name)
    ioctls_.push_back(name);
}

void UsbfsFt232r::Pace() {
  for (;;) {
    std::this_thread::sleep_for(std::chrono::microseconds(paced_ ? 1000 : 200));
    std::lock_guard lock(mutex_);
    if (stop_)
      return;
    CatchUp();
  }
}

// The caller must hold mutex_. After an unplug the chip stands still.
void UsbfsFt232r::CatchUp() {
  if (gone_)
    return;
  // Step from event to event, so bytes go out in packets as they come even
  // when this runs late.
  std::vector<fakeusb::InRequest> done;
  // The end time is read once, so the loop has a fixed goal; chipNow_ also stamps the requests
  // handled after this call. With events due at 2 and 4 ms and now at 5 ms, the chip is stepped to
  // 2, 4 and then 5.
  const uint64_t now = chipNow_ = NowNs();
  for (;;) {
    const uint64_t t = std::min(chip_.NextEvent(), now);
    chip_.StepTo(t, done);
    if (t >= now)
      break;
  }
  FinishDone(done);
}

// The owner of a request is the caller's URB address, which is the key in pending_. The lookup is
// not checked, so a request may be in the chip only while its entry is in the map.
void UsbfsFt232r::FinishDone(const std::vector<fakeusb::InRequest>& done) {
  for (const fakeusb::InRequest& request : done) {
    const auto it = pending_.find(reinterpret_cast<uint64_t>(request.owner));
    Urb urb = std::move(it->second);
    pending_.erase(it);
    urb.actual = request.actual;
    Finish(std::move(urb));
  }
}

void UsbfsFt232r::Finish(Urb urb) {
  reapable_.push_back(std::move(urb));
  Ring();
}

// The handler gets the ioctl's argument as the pointer the caller passed;
// what it points at is fetched from the caller's memory.
UMockdevIoctlData* UsbfsFt232r::Pointee(UMockdevIoctlData* arg, size_t size) {
  // Gives null when the caller's memory can't be read; callers answer that with EFAULT.
  GError* error = nullptr;
  UMockdevIoctlData* data = umockdev_ioctl_data_resolve(arg, 0, size, &error);
  g_clear_error(&error);
  return data;
}

gboolean UsbfsFt232r::OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
  return static_cast<UsbfsFt232r*>(self)->HandleIoctl(client);
}

gboolean UsbfsFt232r::HandleIoctl(UMockdevIoctlClient* client) {
  const unsigned long request = umockdev_ioctl_client_get_request(client);
  UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
  std::lock_guard lock(mutex_);
  // Comes before the request is looked at, so that it meets the chip as it is now, not as the
  // pacer last left it.
  CatchUp();
  for (const IoctlName& known : kIoctlNames) {
    if (known.request == request)
      Note(known.name);
  }
  // Has to stand before the gone_ test, or URBs ended by Unplug could never be collected. The
  // blocking REAPURB is answered without waiting too.
  if (request == USBDEVFS_REAPURBNDELAY || request == USBDEVFS_REAPURB) {
    Reap(client, arg);  // allowed after a disconnect, as in the kernel
    return TRUE;
  }
  if (gone_) {
    umockdev_ioctl_client_complete(client, -1, ENODEV);
    return TRUE;
  }
  switch (request) {
    case USBDEVFS_GET_CAPABILITIES: {
      uint32_t caps = USBDEVFS_CAP_BULK_CONTINUATION | USBDEVFS_CAP_NO_PACKET_SIZE_LIM |
                      USBDEVFS_CAP_REAP_AFTER_DISCONNECT;
      UMockdevIoctlData* out = Pointee(arg, sizeof caps);
      if (out == nullptr)
        break;
      umockdev_ioctl_data_update(out, 0, reinterpret_cast<guint8*>(&caps), sizeof caps);
      umockdev_ioctl_client_complete(client, 0, 0);
      return TRUE;
    }
    case USBDEVFS_GETDRIVER: {
      if (!driverBound_) {
        // ENODATA is how usbfs says that no kernel driver holds the interface.
        umockdev_ioctl_client_complete(client, -1, ENODATA);
        return TRUE;
      }
      usbdevfs_getdriver driver{};
      UMockdevIoctlData* out = Pointee(arg, sizeof driver);
      if (out == nullptr)
        break;
      std::memcpy(&driver, out->data, sizeof driver);
      std::strcpy(driver.driver, "ftdi_sio");
      umockdev_ioctl_data_update(out, 0, reinterpret_cast<guint8*>(&driver), sizeof driver);
      umockdev_ioctl_client_complete(client, 0, 0);
      return TRUE;
    }
    case USBDEVFS_IOCTL: {
      usbdevfs_ioctl command{};
      UMockdevIoctlData* in = Pointee(arg, sizeof command);
      if (in == nullptr)
        break;
      std::memcpy(&command, in->data, sizeof command);
      // Detaching and attaching the kernel driver come wrapped in this ioctl. A second detach
      // finds nothing bound and gets ENODATA.
      if (command.ioctl_code == static_cast<int>(USBDEVFS_DISCONNECT) && driverBound_) {
        driverBound_ = false;
        umockdev_ioctl_client_complete(client, 0, 0);
      } else if (command.ioctl_code == static_cast<int>(USBDEVFS_CONNECT)) {
        driverBound_ = true;
        umockdev_ioctl_client_complete(client, 0, 0);
      } else {
        umockdev_ioctl_client_complete(client, -1, ENODATA);
      }
      return TRUE;
    }
    case USBDEVFS_CLAIMINTERFACE:
      // A claim works only after ftdi_sio has been detached, and only once until it is released.
      if (driverBound_ || claimed_) {
        umockdev_ioctl_client_complete(client, -1, EBUSY);
      } else {
        claimed_ = true;
        umockdev_ioctl_client_complete(client, 0, 0);
      }
      return TRUE;
    case USBDEVFS_RELEASEINTERFACE:
      claimed_ = false;
      umockdev_ioctl_client_complete(client, 0, 0);
      return TRUE;
    case USBDEVFS_SETCONFIGURATION:
      umockdev_ioctl_client_complete(client, 0, 0);
      return TRUE;
    case USBDEVFS_SUBMITURB:
      Submit(client, arg);
      return TRUE;
    case USBDEVFS_DISCARDURB:
      Discard(client, arg);
      return TRUE;
    default:
      umockdev_ioctl_client_complete(client, -1, ENOTTY);
      return TRUE;
  }
  // Reached only by the breaks above, when the argument could not be fetched.
  umockdev_ioctl_client_complete(client, -1, EFAULT);
  return TRUE;
}

// Decodes the eight setup bytes, low byte first, and gives the number of data bytes or -EPIPE for
// a stall. A value of 0x0302 asks for type 3, index 2: the description string. Standard descriptor
// requests are answered here, the rest go to the chip.
int UsbfsFt232r::Control(Urb& urb) {
  const unsigned char* setup = urb.data.data();
  const uint8_t requestType = setup[0];
  const uint8_t request = setup[1];
  const uint16_t value = static_cast<uint16_t>(setup[2] | setup[3] << 8);
  const uint16_t index = static_cast<uint16_t>(setup[4] | setup[5] << 8);
  const uint16_t length = static_cast<uint16_t>(setup[6] | setup[7] << 8);
  unsigned char* data = urb.data.data() + kSetupBytes;
  if ((requestType & 0x60) == 0 && request == 6) {  // GET_DESCRIPTOR
    std::vector<unsigned char> answer;
    const int type = value >> 8;
    const int which = value & 0xff;
    if (type == 3 && which == 0)
      answer = {4, 3, 0x09, 0x04};
    else if (type == 3 && which == 1)
      answer = StringDescriptor("FTDI");
    else if (type == 3 && which == 2)
      answer = StringDescriptor(chip_.description);
    else if (type == 3 && which == 3)
      answer = StringDescriptor(chip_.serial);
    else if (type == 1 || type == 2) {
      const std::vector<unsigned char> all = Descriptors(chip_.product);
      answer.assign(all.begin() + (type == 1 ? 0 : 18), type == 1 ? all.begin() + 18 : all.end());
    } else
      return -EPIPE;
    // A host may ask for less than there is: a request for 9 bytes of the configuration gets the
    // first 9 of its 32.
    const size_t n = std::min<size_t>(answer.size(), length);
    std::memcpy(data, answer.data(), n);
    return static_cast<int>(n);
  }
  const int result = chip_.Control(requestType, request, value, index, data, length, chipNow_);
  return result < 0 ? -EPIPE : result;
}

void UsbfsFt232r::Submit(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
  UMockdevIoctlData* urbData = Pointee(arg, sizeof(usbdevfs_urb));
  if (urbData == nullptr) {
    umockdev_ioctl_client_complete(client, -1, EFAULT);
    return;
  }
  usbdevfs_urb raw{};
  std::memcpy(&raw, urbData->data, sizeof raw);
  Urb urb;
  urb.address = urbData->client_addr;
  urb.type = raw.type;
  urb.endpoint = raw.endpoint;
  urb.in = (raw.endpoint & 0x80) != 0;
  GError* error = nullptr;
  // A control URB always has its setup bytes in the buffer, even when its data flows in, so its
  // buffer is fetched whatever the direction. A bulk IN gets a zeroed buffer of the same size
  // instead.
  const bool carriesData = raw.type == USBDEVFS_URB_TYPE_CONTROL || !urb.in;
  if (carriesData && raw.buffer_length > 0) {
    UMockdevIoctlData* buffer = umockdev_ioctl_data_resolve(
        urbData, offsetof(usbdevfs_urb, buffer), static_cast<gsize>(raw.buffer_length), &error);
    if (buffer == nullptr) {
      g_clear_error(&error);
      umockdev_ioctl_client_complete(client, -1, EFAULT);
      return;
    }
    urb.data.assign(buffer->data, buffer->data + buffer->data_len);
  } else {
    urb.data.assign(static_cast<size_t>(std::max(raw.buffer_length, 0)), 0);
  }
  if (raw.type == USBDEVFS_URB_TYPE_CONTROL) {
    if (urb.data.size() < kSetupBytes) {
      umockdev_ioctl_client_complete(client, -1, EINVAL);
      return;
    }
    const int result = Control(urb);
    // A stall is not a failed submission: the ioctl still returns 0, and the error shows when the
    // URB is reaped.
    urb.status = result < 0 ? result : 0;
    urb.actual = result < 0 ? 0 : result;
    Finish(std::move(urb));
  } else if (raw.type == USBDEVFS_URB_TYPE_BULK && raw.endpoint == kOutEndpoint) {
    chip_.BulkOut(urb.data.data(), static_cast<int>(urb.data.size()), chipNow_);
    urb.actual = static_cast<int>(urb.data.size());
    urb.data.clear();
    Finish(std::move(urb));
  } else if (raw.type == USBDEVFS_URB_TYPE_BULK && raw.endpoint == kInEndpoint) {
    const uint64_t address = urb.address;
    // The chip is handed a pointer into this entry's data, so the entry must be in the map before
    // Queue and its bytes must stay put until the request ends. Queue may also finish requests at
    // once, hence FinishDone.
    Urb& queued = pending_[address] = std::move(urb);
    std::vector<fakeusb::InRequest> done;
    chip_.Queue({queued.data.data(), static_cast<int>(queued.data.size()), 0,
                 reinterpret_cast<void*>(address)},
                chipNow_, done);
    FinishDone(done);
  } else {
    umockdev_ioctl_client_complete(client, -1, EINVAL);
    return;
  }
  umockdev_ioctl_client_complete(client, 0, 0);
}

void UsbfsFt232r::Reap(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
  if (reapable_.empty()) {
    // The lock keeps a URB from finishing between the empty test and this refill, so its ring
    // can't be lost.
    Silence();
    umockdev_ioctl_client_complete(client, -1, gone_ ? ENODEV : EAGAIN);
    return;
  }
  UMockdevIoctlData* slot = Pointee(arg, sizeof(void*));
  if (slot == nullptr) {
    umockdev_ioctl_client_complete(client, -1, EFAULT);
    return;
  }
  Urb urb = std::move(reapable_.front());
  reapable_.pop_front();
  uint64_t address = urb.address;
  // The address must be written first: the resolve below follows the pointer now in the slot to
  // reach the caller's URB.
  umockdev_ioctl_data_update(slot, 0, reinterpret_cast<guint8*>(&address), sizeof address);
  GError* error = nullptr;
  UMockdevIoctlData* raw = umockdev_ioctl_data_resolve(slot, 0, sizeof(usbdevfs_urb), &error);
  if (raw == nullptr) {
    g_clear_error(&error);
    umockdev_ioctl_client_complete(client, -1, EFAULT);
    return;
  }
  int status = urb.status;
  int actual = urb.actual;
  umockdev_ioctl_data_update(raw, offsetof(usbdevfs_urb, status),
                             reinterpret_cast<guint8*>(&status), sizeof status);
  umockdev_ioctl_data_update(raw, offsetof(usbdevfs_urb, actual_length),
                             reinterpret_cast<guint8*>(&actual), sizeof actual);
  const bool control = urb.type == USBDEVFS_URB_TYPE_CONTROL;
  // actual leaves out the setup bytes, so control data starts 8 bytes in: an 18-byte descriptor
  // goes to bytes 8 to 25 of the buffer.
  const size_t offset = control ? kSetupBytes : 0;
  if ((urb.in || control) && actual > 0 &&
      urb.data.size() >= offset + static_cast<size_t>(actual)) {
    UMockdevIoctlData* buffer =
        umockdev_ioctl_data_resolve(raw, offsetof(usbdevfs_urb, buffer), urb.data.size(), &error);
    if (buffer == nullptr) {
      g_clear_error(&error);
    } else {
      umockdev_ioctl_data_update(buffer, offset, urb.data.data() + offset, actual);
    }
  }
  // After an unplug the node stays writable, so the caller comes back once more and gets ENODEV
  // from the empty branch.
  if (reapable_.empty() && !gone_)
    Silence();
  umockdev_ioctl_client_complete(client, 0, 0);
}

void UsbfsFt232r::Discard(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
  uint64_t address = 0;  // the argument is the URB's address itself
  std::memcpy(&address, arg->data, std::min<size_t>(sizeof address, arg->data_len));
  const auto it = pending_.find(address);
  fakeusb::InRequest request;
  // A URB that has already finished is no longer pending and gets EINVAL; it is still delivered
  // through Reap.
  if (it == pending_.end() || !chip_.Cancel(reinterpret_cast<void*>(address), request)) {
    umockdev_ioctl_client_complete(client, -1, EINVAL);
    return;
  }
  Urb urb = std::move(it->second);
  pending_.erase(it);
  // A cancelled URB must still be reaped. It carries -ENOENT, with the count of bytes that had
  // arrived before the cancel.
  urb.status = -ENOENT;
  urb.actual = request.actual;
  Finish(std::move(urb));
  umockdev_ioctl_client_complete(client, 0, 0);
}

void UsbfsFt232r::Unplug() {
  {
    std::lock_guard lock(mutex_);
    gone_ = true;
    // The kernel ends every URB of a vanished device; they can still be reaped.
    for (const fakeusb::InRequest& request : chip_.TakePending()) {
      const auto it = pending_.find(reinterpret_cast<uint64_t>(request.owner));
      Urb urb = std::move(it->second);
      pending_.erase(it);
      urb.status = -ESHUTDOWN;
      urb.actual = request.actual;
      reapable_.push_back(std::move(urb));
    }
    // One ring is enough for the whole batch, and it is needed even when nothing was pending, so
    // that a polling caller learns of the ENODEV.
    Ring();
  }
  // Sent after the lock is released, so ioctls made in response don't wait for this call. The
  // event goes out while the device still exists in the testbed.
  umockdev_testbed_uevent(testbed_, sysPath_.c_str(), "remove");
  umockdev_testbed_remove_device(testbed_, sysPath_.c_str());
}

// Gives a snapshot as of the last step; it does not bring the chip up to date first.
fakeusb::EmulatedFt232r UsbfsFt232r::Chip() {
  std::lock_guard lock(mutex_);
  return chip_;
}

void UsbfsFt232r::SetEeprom(const std::array<uint16_t, 64>& words) {
  std::lock_guard lock(mutex_);
  chip_.eeprom = words;
}

bool UsbfsFt232r::DriverBound() {
  std::lock_guard lock(mutex_);
  return driverBound_;
}

bool UsbfsFt232r::Claimed() {
  std::lock_guard lock(mutex_);
  return claimed_;
}

std::vector<std::string> UsbfsFt232r::Ioctls() {
  std::lock_guard lock(mutex_);
  return ioctls_;
}

}  // namespace ktv::test
