// A stand-in libusb-1.0.so.0 for the real libftdi1 to run on: the calls
// libftdi 1.5 imports, and the asynchronous ones our backend adds, over a
// bus of emulated FT232R chips on a virtual clock.

#include <libusb-1.0/libusb.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "EmulatedFt232r.h"
#include "FakeUsbControl.h"

using fakeusb::EmulatedFt232r;
using fakeusb::InRequest;

namespace {

struct Device;

// A finished transfer waiting for its event thread. Status and count are kept here and written
// into the libusb_transfer just before its callback, so the program does not see them change
// earlier.
struct Completion {
  libusb_transfer* transfer;
  libusb_transfer_status status;
  int actual;
  bool cancelled;
};

}  // namespace

struct libusb_context {
  std::deque<Completion> completions;
  // Event calls that have taken a batch and are running its callbacks with the bus mutex released;
  // WaitDelivered treats the batch as undelivered until they are done.
  int delivering = 0;
};

// One exists for each pair of chip and context, so a transfer's handle leads to the context whose
// queue gets the completion.
struct libusb_device {
  Device* device;
  libusb_context* context;
  // A count and no more: no object is freed when it reaches zero.
  int refs = 0;
};

struct libusb_device_handle {
  libusb_device* usb;
  bool autoDetach = false;
  // Set when claiming through this handle unbound the kernel driver, so that releasing it binds
  // the driver again.
  bool detached = false;
};

namespace {

constexpr uint8_t kInEndpoint = 0x81;
constexpr uint8_t kOutEndpoint = 0x02;
constexpr int kBus = 1;

// What the bus and the host system add to a chip. An unplugged device keeps its place in
// Bus::devices with present false, so test indexes and open handles still find it.
struct Device {
  EmulatedFt232r chip;
  int address = 0;
  bool present = true;
  bool accessDenied = false;
  bool driverBound = true;  // ftdi_sio
  int failTransfers = 0;    // the next IN transfers to end in an error
  // A transfer that ends with this status at faultAt (see ApplyTransferFault).
  uint64_t faultAt = EmulatedFt232r::kNever;
  libusb_transfer_status faultStatus = LIBUSB_TRANSFER_ERROR;
  bool halted = false;  // the IN endpoint stalls every transfer until its halt is cleared
  int clearedHalts = 0;
  bool clearHaltFails = false;
  uint64_t muteAt = EmulatedFt232r::kNever;  // then the chip falls silent
  uint64_t unplugAt = EmulatedFt232r::kNever;
  libusb_device_handle* claimedBy = nullptr;
  int openHandles = 0;
};

struct Bus {
  // Guards the state of the bus, its devices and its contexts. It is let go while callbacks run,
  // while a thread waits on changed, and while the pacer sleeps or is joined.
  std::mutex mutex;
  // Signalled in both directions: event threads wait on it for completions, and WaitDelivered
  // waits on it for those threads to finish. Hence notify_all rather than one.
  std::condition_variable changed;
  uint64_t now = 0;
  uint64_t stallFrom = 0;  // the event thread is held up in [stallFrom, stallUntil)
  uint64_t stallUntil = 0;
  size_t mostHeld = 0;     // completions held up at once, at most
  bool completed = false;  // since the event threads were last woken
  bool realtime = false;
  // A transfer that ends as it is submitted is taken by the event thread, with
  // all that follows from it, before the submitting call returns.
  bool submitSettles = false;
  bool cancelsLost = false;  // a cancelled transfer is never handed back
  int freedInFlight = 0;     // transfers freed while still ours
  bool initFails = false;    // libusb_init fails (libftdi cannot make a context)
  bool listFails = false;    // libusb_get_device_list fails
  bool pacerStop = false;
  std::thread pacer;
  std::chrono::steady_clock::time_point realtimeBase;  // virtual time 0 on the steady clock
  long long pacerCpuNs = 0;
  std::vector<Device*> devices;  // on the bus now, by index
  // Nothing handed out is ever freed while the library is loaded, so a
  // stale pointer after a reset is harmless.
  std::vector<std::unique_ptr<Device>> allDevices;
  std::vector<std::unique_ptr<libusb_device>> allUsbDevices;
  std::vector<std::unique_ptr<libusb_context>> allContexts;
  // IN transfers submitted and not yet completed, which is how a second submission, a late cancel
  // and an early free are told.
  std::map<libusb_transfer*, Device*> inFlight;
  std::vector<libusb_transfer*> neverHandedBack;
  bool warned = false;
};

// Never destroyed: what the program never got back stays reachable to the end.
Bus& TheBus() {
  static Bus& bus = *new Bus;
  return bus;
}

// Set on an event thread while it runs the callbacks.
thread_local bool tInCallbacks = false;

Device* DeviceOf(libusb_device_handle* handle) {
  return handle != nullptr ? handle->usb->device : nullptr;
}

// The caller holds the mutex and sees to the wake-up, as this sets completed but notifies nobody.
void Complete(Bus& bus, const InRequest& request, libusb_transfer_status status,
              bool cancelled = false) {
  auto* transfer = static_cast<libusb_transfer*>(request.owner);
  // Out of the map before the callback can run, so that the callback may submit the same transfer
  // again without getting LIBUSB_ERROR_BUSY. OUT transfers were never in it.
  bus.inFlight.erase(transfer);
  transfer->dev_handle->usb->context->completions.push_back(
      {transfer, status, request.actual, cancelled});
  bus.completed = true;
}

bool Stalled(const Bus& bus) {
  // With the stall set from 5 ms for 3 ms, completions are held at 5 ms and free at 8 ms; the
  // initial 0 and 0 hold nothing.
  return bus.now >= bus.stallFrom && bus.now < bus.stallUntil;
}

bool Deliverable(const Bus& bus, const Completion& completion) {
  // A cancelled transfer gets past a stall. This matters in real time, where
  // libusb_cancel_transfer does not run the stall out first.
  return completion.cancelled || !Stalled(bus);
}

bool HasDeliverable(const Bus& bus, const libusb_context* context) {
  for (const Completion& completion : context->completions) {
    if (Deliverable(bus, completion))
      return true;
  }
  return false;
}

// Lock step: every completion due is taken by its event thread, and every
// resubmission it makes is in, before virtual time moves on.
void WaitDelivered(Bus& bus, std::unique_lock<std::mutex>& lock) {
  // Completions held by a stall do not count, or every step inside a stall would wait out the 10
  // seconds.
  const auto settled = [&] {
    for (const auto& context : bus.allContexts) {
      if (context->delivering > 0 || HasDeliverable(bus, context.get()))
        return false;
    }
    return true;
  };
  // Waiting releases the mutex, which the event threads need to take their batches. After the
  // time-out virtual time goes on all the same, and the message is printed once until a reset.
  if (!bus.changed.wait_for(lock, std::chrono::seconds(10), settled) && !bus.warned) {
    bus.warned = true;
    std::fprintf(stderr, "fakeusb: completions not taken by any event thread within 10 s\n");
  }
}

// The host controller gives up on transfers before any data: the chip keeps
// its bytes for the next one.
void FailEmptyTransfers(Bus& bus, Device& device) {
  InRequest failed;
  // The count is tested first, because TakeEmptyHead removes the request it finds. What is left of
  // the count strikes later submissions.
  while (device.failTransfers > 0 && device.chip.TakeEmptyHead(failed)) {
    Complete(bus, failed, LIBUSB_TRANSFER_ERROR);
    --device.failTransfers;
  }
}

// The oldest pending transfer ends with the fault's status, carrying what it
// holds. An error leaves the data toggle out of step, so the chip's next
// packet is dropped by the host as a duplicate; an overflow loses what went
// past the buffer; a stall halts the endpoint, ending every transfer, now and
// later, until the host clears the halt.
void ApplyTransferFault(Bus& bus, Device& device) {
  if (device.faultStatus == LIBUSB_TRANSFER_STALL) {
    device.halted = true;
    for (const InRequest& request : device.chip.TakePending())
      Complete(bus, request, LIBUSB_TRANSFER_STALL);
  } else {
    InRequest request;
    // Returns with faultAt untouched, so the fault stays armed when there is no transfer to end.
    if (!device.chip.TakeHead(request))
      return;
    Complete(bus, request, device.faultStatus);
    // A time-out costs no data; the other statuses lose the next 62 bytes to arrive, one full
    // payload.
    if (device.faultStatus != LIBUSB_TRANSFER_TIMED_OUT) {
      device.chip.vanishBytes = EmulatedFt232r::kPayloadBytes;
      device.chip.vanishFromNs = bus.now;
    }
  }
  device.faultAt = EmulatedFt232r::kNever;
}

void Unplug(Bus& bus, Device& device) {
  device.present = false;
  for (const InRequest& request : device.chip.TakePending())
    Complete(bus, request, LIBUSB_TRANSFER_NO_DEVICE);
  bus.changed.notify_all();
}

// Moves from event to event rather than straight to target: each round finds the earliest thing
// due, steps the chips to it, queues what finished and, in lock step, lets the callbacks resubmit
// before looking again. A single jump would let the FIFO overflow while requests that should have
// been resubmitted were missing.
void AdvanceTo(Bus& bus, std::unique_lock<std::mutex>& lock, uint64_t target, bool lockStep) {
  for (;;) {
    uint64_t t = target;
    for (Device* device : bus.devices) {
      t = std::min(t, device->chip.NextEvent());
      if (device->present)
        t = std::min(t, device->unplugAt);
      // A past fault that still waits for a transfer must not count, or t would stay at now and
      // the loop would never reach target.
      if (device->faultAt > bus.now)
        t = std::min(t, device->faultAt);
      if (device->muteAt > bus.now)
        t = std::min(t, device->muteAt);
    }
    if (bus.stallFrom > bus.now)
      t = std::min(t, bus.stallFrom);
    if (bus.stallUntil > bus.now)
      t = std::min(t, bus.stallUntil);
    // An overdue latency flush names a time already past; the clamp keeps virtual time from
    // running backwards.
    t = std::max(t, bus.now);
    for (Device* device : bus.devices) {
      // Set before the step, so that a chip falling silent at t sends nothing at t.
      if (t >= device->muteAt)
        device->chip.silent = true;
      std::vector<InRequest> done;
      // Packets due at t go out before a fault or an unplugging due at the same time, so the bytes
      // they carry still reach the host.
      device->chip.StepTo(t, done);
      for (const InRequest& request : done)
        Complete(bus, request, LIBUSB_TRANSFER_COMPLETED);
      FailEmptyTransfers(bus, *device);
      // A fault due while nothing is queued waits for the next transfer.
      if (device->present && t >= device->faultAt && device->chip.HasPending())
        ApplyTransferFault(bus, *device);
      if (device->present && t >= device->unplugAt)
        Unplug(bus, *device);
    }
    // Worked out while bus.now is still the old time; one line later the stall could no longer be
    // seen to end.
    const bool stallEnded = bus.now < bus.stallUntil && t >= bus.stallUntil;
    bus.now = t;
    if (Stalled(bus)) {
      for (const auto& context : bus.allContexts)
        bus.mostHeld = std::max(bus.mostHeld, context->completions.size());
    }
    // Wake the event threads only when there is something for them, as a
    // file descriptor would.
    if (bus.completed || stallEnded)
      bus.changed.notify_all();
    bus.completed = false;
    // The mutex is released in here, so devices and requests may have changed, and the next round
    // asks every chip again.
    if (lockStep)
      WaitDelivered(bus, lock);
    if (t >= target)
      return;
  }
}

long long ThreadCpuNs() {
  timespec spent{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spent);
  return static_cast<long long>(spent.tv_sec) * 1'000'000'000 + spent.tv_nsec;
}

// In real time, virtual time up to the steady clock's now.
void CatchUp(Bus& bus, std::unique_lock<std::mutex>& lock) {
  // Outside real time the clock moves by the advance command, or by a cancel that runs out a
  // stall, and not here.
  if (!bus.realtime)
    return;
  const auto elapsed = std::chrono::steady_clock::now() - bus.realtimeBase;
  AdvanceTo(
      bus, lock,
      static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()),
      false);
}

void Pace(Bus& bus) {
  std::unique_lock lock(bus.mutex);
  while (!bus.pacerStop) {
    // The mutex is free during the sleep, or no other call could get in between two rounds.
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::microseconds(500));
    lock.lock();
    CatchUp(bus, lock);
    bus.pacerCpuNs = ThreadCpuNs();
  }
}

void StopPacer(Bus& bus, std::unique_lock<std::mutex>& lock) {
  if (!bus.pacer.joinable())
    return;
  bus.pacerStop = true;
  // Pace needs the mutex to see pacerStop and return, so joining with it held would never end.
  lock.unlock();
  bus.pacer.join();
  lock.lock();
  bus.realtime = false;
}

// One allocation for the descriptor tree, whose pointers lead to its own members, so it must stay
// where it was built. With config first, the pointer given to the program is also the block's
// address, which libusb_free_config_descriptor relies on.
struct ConfigBlock {
  libusb_config_descriptor config{};
  libusb_interface interface {};
  libusb_interface_descriptor setting{};
  libusb_endpoint_descriptor endpoints[2]{};
};

// What tests can set on a device, and what they can read back.
struct Setting {
  const char* name;
  void (*set)(Device&, long long);
};
struct Reading {
  const char* name;
  long long (*get)(const Device&);
};

const Setting kSettings[] = {
    {"deny", [](Device& d, long long v) { d.accessDenied = v != 0; }},
    {"eeprom",
     [](Device& d, long long v) {
       // The upper half of v picks the word and the lower half is its value: 0x00020403 puts
       // 0x0403 in word 2. The mask by 63 keeps the index inside the 64 words.
       d.chip.eeprom[(v >> 16) & 63] = static_cast<uint16_t>(v & 0xffff);
     }},
    {"eeprom_fails", [](Device& d, long long v) { d.chip.eepromFails = v != 0; }},
    {"fail_transfers", [](Device& d, long long v) { d.failTransfers = static_cast<int>(v); }},
    {"drop", [](Device& d, long long v) { d.chip.dropBytes = static_cast<uint64_t>(v); }},
    {"drop_from", [](Device& d, long long v) { d.chip.dropFromNs = static_cast<uint64_t>(v); }},
    {"frames", [](Device& d, long long v) { d.chip.frameLimit = static_cast<uint64_t>(v); }},
    {"deaf", [](Device& d, long long v) { d.chip.deaf = v != 0; }},
    {"clear_halt_fails", [](Device& d, long long v) { d.clearHaltFails = v != 0; }},
    {"unplug_at", [](Device& d, long long v) { d.unplugAt = static_cast<uint64_t>(v); }},
};

const Reading kReadings[] = {
    {"baud", [](const Device& d) { return static_cast<long long>(d.chip.baud); }},
    {"latency", [](const Device& d) { return static_cast<long long>(d.chip.latencyMs); }},
    {"resets", [](const Device& d) { return static_cast<long long>(d.chip.resets); }},
    {"input_purges", [](const Device& d) { return static_cast<long long>(d.chip.inputPurges); }},
    {"output_purges", [](const Device& d) { return static_cast<long long>(d.chip.outputPurges); }},
    {"eeprom_reads", [](const Device& d) { return static_cast<long long>(d.chip.eepromReads); }},
    {"written", [](const Device& d) { return static_cast<long long>(d.chip.written); }},
    {"last_written", [](const Device& d) { return static_cast<long long>(d.chip.lastWritten); }},
    {"streaming", [](const Device& d) { return static_cast<long long>(d.chip.streaming); }},
    {"lost", [](const Device& d) { return static_cast<long long>(d.chip.lostBytes); }},
    {"delivered", [](const Device& d) { return static_cast<long long>(d.chip.deliveredBytes); }},
    {"overruns", [](const Device& d) { return static_cast<long long>(d.chip.overruns); }},
    {"halted", [](const Device& d) { return static_cast<long long>(d.halted); }},
    {"cleared_halts", [](const Device& d) { return static_cast<long long>(d.clearedHalts); }},
    {"short_packets", [](const Device& d) { return static_cast<long long>(d.chip.shortPackets); }},
    {"open", [](const Device& d) { return static_cast<long long>(d.openHandles); }},
    {"address", [](const Device& d) { return static_cast<long long>(d.address); }},
    {"claimed", [](const Device& d) { return static_cast<long long>(d.claimedBy != nullptr); }},
    {"driver_bound", [](const Device& d) { return static_cast<long long>(d.driverBound); }},
};

// The virtual time a knob's text names (ns, decimal), or now when it names none.
uint64_t TimeFrom(const char* text, uint64_t now) {
  // Text that begins with no number makes std::stoull throw.
  return text == nullptr || *text == '\0' ? now : std::stoull(text);
}

long long DeviceQuery(Device& d, const std::string& op, long long value) {
  for (const Setting& setting : kSettings) {
    if (op == setting.name) {
      setting.set(d, value);
      return 0;
    }
  }
  for (const Reading& reading : kReadings) {
    if (op == reading.name)
      return reading.get(d);
  }
  // Also what last_written reads before the first byte, so -1 from that name does not mean an
  // unknown command.
  return -1;
}

}  // namespace

extern "C" {

#define FAKEUSB_EXPORT __attribute__((visibility("default")))

// Commands on the bus as a whole come first and ignore index; after the index check come those for
// one device, first the ones handled by name here and last the table lookups.
FAKEUSB_EXPORT long long fakeusb_control(const char* op, int index, long long value,
                                         const char* text) {
  Bus& bus = TheBus();
  std::unique_lock lock(bus.mutex);
  const std::string command(op);
  if (command == "reset") {
    // Stopped before anything is cleared, so the pacer cannot move time or complete transfers in a
    // half-reset bus. It also drops the mutex for a moment.
    StopPacer(bus, lock);
    for (Device* device : bus.devices)
      device->present = false;
    bus.devices.clear();
    // What was never handed back stays the program's, as it does in libusb.
    for (const auto& [transfer, device] : bus.inFlight)
      bus.neverHandedBack.push_back(transfer);
    bus.inFlight.clear();
    bus.now = 0;
    bus.stallFrom = bus.stallUntil = 0;
    bus.mostHeld = 0;
    bus.pacerStop = false;
    bus.warned = false;
    bus.submitSettles = false;
    bus.cancelsLost = false;
    bus.freedInFlight = 0;
    bus.initFails = bus.listFails = false;
    return 0;
  }
  if (command == "add") {
    auto device = std::make_unique<Device>();
    // "KTV-58|1001" gives the description KTV-58 and the serial 1001; without a bar the whole text
    // is the description and the serial is empty.
    const std::string both(text != nullptr ? text : "");
    device->chip.description = both.substr(0, both.find('|'));
    device->chip.serial =
        both.find('|') == std::string::npos ? "" : both.substr(both.find('|') + 1);
    if (value != 0)
      device->chip.product = static_cast<uint16_t>(value);
    // Numbered afresh on each empty bus: USB's addresses have 7 bits.
    device->address = static_cast<int>(bus.devices.size()) + 2;
    bus.devices.push_back(device.get());
    bus.allDevices.push_back(std::move(device));
    return static_cast<long long>(bus.devices.size() - 1);
  }
  if (command == "advance") {
    // In real time the wall clock sets the pace, and the command just returns the time reached.
    if (!bus.realtime)
      AdvanceTo(bus, lock, bus.now + static_cast<uint64_t>(value), true);
    return static_cast<long long>(bus.now);
  }
  if (command == "now")
    return static_cast<long long>(bus.now);
  if (command == "stall") {
    bus.stallFrom = TimeFrom(text, bus.now);
    bus.stallUntil = bus.stallFrom + static_cast<uint64_t>(value);
    return 0;
  }
  if (command == "submit_settles") {
    bus.submitSettles = value != 0;
    return 0;
  }
  if (command == "cancels_lost") {
    bus.cancelsLost = value != 0;
    return 0;
  }
  if (command == "init_fails" || command == "list_fails") {
    (command == "init_fails" ? bus.initFails : bus.listFails) = value != 0;
    return 0;
  }
  if (command == "freed_in_flight")
    return bus.freedInFlight;
  if (command == "most_held")
    return static_cast<long long>(bus.mostHeld);
  if (command == "realtime") {
    if (value != 0 && !bus.pacer.joinable()) {
      bus.realtime = true;
      // Dated back by the virtual time already spent, so the clock goes on from there: with now at
      // 2 ms, the base lies 2 ms in the past.
      bus.realtimeBase = std::chrono::steady_clock::now() - std::chrono::nanoseconds(bus.now);
      bus.pacerStop = false;
      bus.pacer = std::thread([&bus] { Pace(bus); });
    } else if (value == 0) {
      StopPacer(bus, lock);
    }
    return 0;
  }
  if (command == "pacer_cpu_ns")
    return bus.pacerCpuNs;
  if (command == "in_flight")
    return static_cast<long long>(bus.inFlight.size());
  if (index < 0 || index >= static_cast<int>(bus.devices.size()))
    return -1;
  Device& device = *bus.devices[static_cast<size_t>(index)];
  if (command == "unplug") {
    // Stays in devices (by index) for queries, but no longer on the bus.
    Unplug(bus, device);
    return 0;
  }
  const uint64_t at = TimeFrom(text, bus.now);
  if (command == "transfer_fault") {
    device.faultStatus = static_cast<libusb_transfer_status>(value);
    device.faultAt = at;
    return 0;
  }
  if (command == "mute") {
    // A value of 0 both disarms the time and lets a silent chip speak again.
    device.muteAt = value != 0 ? at : EmulatedFt232r::kNever;
    device.chip.silent = value != 0 && at <= bus.now;
    return 0;
  }
  if (command == "line_error") {
    device.chip.lineErrorBits = static_cast<uint8_t>(value);
    device.chip.lineErrorFromNs = at;
    return 0;
  }
  return DeviceQuery(device, command, value);
}

int libusb_init(libusb_context** context) {
  Bus& bus = TheBus();
  std::lock_guard lock(bus.mutex);
  if (bus.initFails)
    return LIBUSB_ERROR_OTHER;
  bus.allContexts.push_back(std::make_unique<libusb_context>());
  *context = bus.allContexts.back().get();
  return 0;
}

void libusb_exit(libusb_context* context) {
  Bus& bus = TheBus();
  std::lock_guard lock(bus.mutex);
  // WaitDelivered looks at every context ever made, so completions left here would hold it up with
  // perhaps no event thread to take them.
  if (context != nullptr)
    context->completions.clear();
}

const libusb_version* libusb_get_version(void) {
  static const libusb_version version = {1, 0, 0, 0, "-fake", "emulated FT232R bus"};
  return &version;
}

ssize_t libusb_get_device_list(libusb_context* context, libusb_device*** list) {
  Bus& bus = TheBus();
  std::lock_guard lock(bus.mutex);
  if (bus.listFails)
    return LIBUSB_ERROR_IO;
  std::vector<libusb_device*> found;
  for (Device* device : bus.devices) {
    if (!device->present)
      continue;
    // The same device and context give the same pointer in each listing, so references taken
    // earlier and later add up on one object.
    libusb_device* usb = nullptr;
    for (const auto& existing : bus.allUsbDevices) {
      if (existing->device == device && existing->context == context)
        usb = existing.get();
    }
    if (usb == nullptr) {
      bus.allUsbDevices.push_back(std::make_unique<libusb_device>(libusb_device{device, context}));
      usb = bus.allUsbDevices.back().get();
    }
    ++usb->refs;
    found.push_back(usb);
  }
  // calloc leaves the extra entry null, which ends the list for libusb_free_device_list and gives
  // a valid empty list when no chip is present.
  auto** out = static_cast<libusb_device**>(std::calloc(found.size() + 1, sizeof(libusb_device*)));
  std::copy(found.begin(), found.end(), out);
  *list = out;
  return static_cast<ssize_t>(found.size());
}

void libusb_free_device_list(libusb_device** list, int unrefDevices) {
  if (list == nullptr)
    return;
  // Drops the reference libusb_get_device_list took for each entry; with 0 the references pass to
  // the caller.
  if (unrefDevices != 0) {
    Bus& bus = TheBus();
    std::lock_guard lock(bus.mutex);
    for (libusb_device** at = list; *at != nullptr; ++at)
      --(*at)->refs;
  }
  std::free(list);
}

libusb_device* libusb_ref_device(libusb_device* usb) {
  Bus& bus = TheBus();
  std::lock_guard lock(bus.mutex);
  ++usb->refs;
  return usb;
}

void libusb_unref_device(libusb_device* usb) {
  Bus& bus = TheBus();
  std::lock_guard lock(bus.mutex);
  if (usb != nullptr)
    --usb->refs;
}

uint8_t libusb_get_bus_number(libusb_device*) {
  return kBus;
}

uint8_t libusb_get_device_address(libusb_device* usb) {
  return static_cast<uint8_t>(usb->device->address);
}

int libusb_get_device_descriptor(libusb_device* usb, libusb_device_descriptor* descriptor) {
  Bus& bus = TheBus();
  std::lock_guard lock(bus.mutex);
  const EmulatedFt232r& chip = usb->device->chip;
  *descriptor = {};
  descriptor->bLength = LIBUSB_DT_DEVICE_SIZE;
  descriptor->bDescriptorType = LIBUSB_DT_DEVICE;
  descriptor->bcdUSB = 0x0200;
  descriptor->bMaxPacketSize0 = 8;
  descriptor->idVendor = 0x0403;
  descriptor->idProduct = chip.product;
  descriptor->bcdDevice = 0x0600;  // the R series
  // These numbers are the ones libusb_get_string_descriptor_ascii switches on, and a 0 for the
  // serial says that there is no such string.
  descriptor->iManufacturer = 1;
  descriptor->iProduct = 2;
  descriptor->iSerialNumber = chip.serial.empty() ? 0 : 3;
  descriptor->bNumConfigurations = 1;
  return 0;
}

int libusb_get_config_descriptor(libusb_device*, uint8_t index, libusb_config_descriptor** config) {
  if (index != 0)
    return LIBUSB_ERROR_NOT_FOUND;
  auto* block = new ConfigBlock;
  block->endpoints[0] = {LIBUSB_DT_ENDPOINT_SIZE,
                         LIBUSB_DT_ENDPOINT,
                         kInEndpoint,
                         LIBUSB_TRANSFER_TYPE_BULK,
                         EmulatedFt232r::kPacketBytes,
                         0,
                         0,
                         0,
                         nullptr,
                         0};
  block->endpoints[1] = {LIBUSB_DT_ENDPOINT_SIZE,
                         LIBUSB_DT_ENDPOINT,
                         kOutEndpoint,
                         LIBUSB_TRANSFER_TYPE_BULK,
                         EmulatedFt232r::kPacketBytes,
                         0,
                         0,
                         0,
                         nullptr,
                         0};
  block->setting.bLength = LIBUSB_DT_INTERFACE_SIZE;
  block->setting.bDescriptorType = LIBUSB_DT_INTERFACE;
  block->setting.bNumEndpoints = 2;
  block->setting.bInterfaceClass = 0xff;
  block->setting.endpoint = block->endpoints;
  block->interface.altsetting = &block->setting;
  block->interface.num_altsetting = 1;
  block->config.bLength = LIBUSB_DT_CONFIG_SIZE;
  block->config.bDescriptorType = LIBUSB_DT_CONFIG;
  block->config.bNumInterfaces = 1;
  block->config.bConfigurationValue = 1;
  block->config.bmAttributes = 0xa0;
  block->config.MaxPower = 45;
  block->config.interface = &block->interface;
  static_assert(offsetof(ConfigBlock, config) == 0);
  *config = &block->config;
  return 0;
}

void libusb_free_config_descriptor(libusb_config_descriptor* config) {
  delete reinterpret_cast<ConfigBlock*>(config);
}

int libusb_open(libusb_device* usb, libusb_device_handle** handle) {
  Bus& bus = TheBus();
  std::lock_guard lock(bus.mutex);
  Device& device = *usb->device;
  if (!device.present)
    return LIBUSB_ERROR_NO_DEVICE;
  if (device.accessDenied)
    return LIBUSB_ERROR_ACCESS;
  // The handle holds a reference of its own until libusb_close, so the caller may free the device
  // list meanwhile.
  ++usb->refs;
  ++device.openHandles;
  *handle = new libusb_device_handle{usb};
  return 0;
}

namespace {

// The chip has one interface, 0.
int InterfaceRefused(const Device& device, int interface) {
  if (interface != 0)
    return LIBUSB_ERROR_NOT_FOUND;
  return device.present ? 0 : LIBUSB_ERROR_NO_DEVICE;
}

// For callers that hold the mutex already. Only the handle that claimed the interface can release
// it, and the claim goes even when the device has been unplugged, which is then reported.
int ReleaseLocked(libusb_device_handle* handle) {
  Device& device = *DeviceOf(handle);
  if (device.claimedBy != handle)
    return LIBUSB_ERROR_NOT_FOUND;
  device.claimedBy = nullptr;
  // A driver detached by libusb_detach_kernel_driver is not bound again here, as that call leaves
  // the flag alone.
  if (handle->detached) {
    device.driverBound = true;
    handle->detached = false;
  }
  return device.present ? 0 : LIBUSB_ERROR_NO_DEVICE;
}

}  // namespace

void libusb_close(libusb_device_handle* handle) {
  if (handle == nullptr)
    return;
  Bus& bus = TheBus();
  std::lock_guard lock(bus.mutex);
  // The result is ignored, because a handle that never claimed the interface gets
  // LIBUSB_ERROR_NOT_FOUND and is closed all the same.
  ReleaseLocked(handle);
  --handle->usb->device->openHandles;
  --handle->usb->refs;
  delete handle;
}

int libusb_get_string_descriptor_ascii(libusb_device_handle* handle, uint8_t index,
                                       unsigned char* data, int length) {
  Bus& bus = TheBus();
  std::lock_guard lock(bus.mutex);
  const Device& device = *DeviceOf(handle);
  if (!device.present)
    return LIBUSB_ERROR_NO_DEVICE;
  std::string text;
  switch (index) {
    case 1:
      text = "FTDI";
      break;
    case 2:
      text = device.chip.description;
      break;
    case 3:
      if (device.chip.serial.empty())
        return LIBUSB_ERROR_PIPE;
      text = device.chip.serial;
      break;
    default:
      return index == 0 ? LIBUSB_ERROR_INVALID_PARAM : LIBUSB_ERROR_PIPE;
  }
  if (length <= 0)
    return LIBUSB_ERROR_INVALID_PARAM;
  // One byte is kept for the terminator: with a length of 4, KTV-58 is cut to KTV and 3 is
  // returned.
  const size_t copied = std::min(text.size(), static_cast<size_t>(length - 1));
  std::memcpy(data, text.data(), copied);
  data[copied] = '\0';
  return static_cast<int>(copied);
}

int libusb_get_configuration(libusb_device_handle* handle, int* configuration) {
  Bus& bus = TheBus();
  std::lock_guard lock(bus.mutex);
  if (!DeviceOf(handle)->present)
    return LIBUSB_ERROR_NO_DEVICE;
  *configuration = 1;
  return 0;
}

int libusb_set_configuration(libusb_device_handle* handle, int configuration) {
  Bus& bus = TheBus();
  std::lock_guard lock(bus.mutex);
  if (!DeviceOf(handle)->present)
    return LIBUSB_ERROR_NO_DEVICE;
  // -1 is libusb's way to ask for the unconfigured state; it is accepted and changes nothing.
  return configuration == 1 || configuration == -1 ? 0 : LIBUSB_ERROR_NOT_FOUND;
}

int libusb_detach_kernel_driver(libusb_device_handle* handle, int interface) {
  Bus& bus = TheBus();
  std::lock_guard lock(bus.mutex);
  Device& device = *DeviceOf(handle);
  if (const int refused = InterfaceRefused(device, interface))
    return refused;
  if (!device.driverBound)
    return LIBUSB_ERROR_NOT_FOUND;
  device.driverBound = false;
  return 0;
}

int libusb_set_auto_detach_kernel_driver(libusb_device_handle* handle, int enable) {
  Bus& bus = TheBus();
  std::lock_guard lock(bus.mutex);
  handle->autoDetach = enable != 0;
  return 0;
}

int libusb_claim_interface(libusb_device_handle* handle, int interface) {
  Bus& bus = TheBus();
  std::lock_guard lock(bus.mutex);
  Device& device = *DeviceOf(handle);
  if (const int refused = InterfaceRefused(device, interface))
    return refused;
  if (device.claimedBy == handle)
    return 0;
  if (device.claimedBy != nullptr)
    return LIBUSB_ERROR_BUSY;
  // A bound kernel driver keeps the interface busy unless the handle asked for automatic
  // detaching; then it is unbound here and noted for the release.
  if (device.driverBound) {
    if (!handle->autoDetach)
      return LIBUSB_ERROR_BUSY;
    device.driverBound = false;
    handle->detached = true;
  }
  device.claimedBy = handle;
  return 0;
}

int libusb_release_interface(libusb_device_handle* handle, int interface) {
  Bus& bus = TheBus();
  std::lock_guard lock(bus.mutex);
  if (interface != 0)
    return LIBUSB_ERROR_NOT_FOUND;
  return ReleaseLocked(handle);
}

int libusb_control_transfer(libusb_device_handle* handle, uint8_t requestType, uint8_t request,
                            uint16_t value, uint16_t index, unsigned char* data, uint16_t length,
                            unsigned int) {
  Bus& bus = TheBus();
  std::unique_lock lock(bus.mutex);
  // A command meets the chip at the wall's time, however late the pacer runs.
  CatchUp(bus, lock);
  Device& device = *DeviceOf(handle);
  if (!device.present)
    return LIBUSB_ERROR_NO_DEVICE;
  return device.chip.Control(requestType, request, value, index, data, length, bus.now);
}

int libusb_bulk_transfer(libusb_device_handle* handle, unsigned char endpoint, unsigned char* data,
                         int length, int* transferred, unsigned int) {
  Bus& bus = TheBus();
  std::unique_lock lock(bus.mutex);
  CatchUp(bus, lock);
  Device& device = *DeviceOf(handle);
  if (transferred != nullptr)
    *transferred = 0;
  if (!device.present)
    return LIBUSB_ERROR_NO_DEVICE;
  if (device.claimedBy != handle)
    return LIBUSB_ERROR_IO;
  if (device.chip.silent)
    return LIBUSB_ERROR_TIMEOUT;
  int moved = 0;
  if (endpoint == kOutEndpoint) {
    device.chip.BulkOut(data, length, bus.now);
    moved = length;
  } else if (endpoint == kInEndpoint) {
    moved = device.chip.BulkInNow(data, length, bus.now);
  } else {
    return LIBUSB_ERROR_PIPE;
  }
  if (transferred != nullptr)
    *transferred = moved;
  return 0;
}

int libusb_clear_halt(libusb_device_handle* handle, unsigned char endpoint) {
  Bus& bus = TheBus();
  std::lock_guard lock(bus.mutex);
  Device& device = *DeviceOf(handle);
  if (!device.present)
    return LIBUSB_ERROR_NO_DEVICE;
  if (endpoint != kInEndpoint && endpoint != kOutEndpoint)
    return LIBUSB_ERROR_NOT_FOUND;
  // Checked before halted is touched, so after a failed clear a halted endpoint still stalls each
  // transfer.
  if (device.clearHaltFails)
    return LIBUSB_ERROR_IO;
  if (endpoint == kInEndpoint)
    device.halted = false;
  ++device.clearedHalts;
  return 0;
}

libusb_transfer* libusb_alloc_transfer(int isoPackets) {
  const size_t bytes = sizeof(libusb_transfer) + sizeof(libusb_iso_packet_descriptor) *
                                                     static_cast<size_t>(std::max(isoPackets, 0));
  auto* transfer = static_cast<libusb_transfer*>(std::calloc(1, bytes));
  if (transfer != nullptr)
    transfer->num_iso_packets = isoPackets;
  return transfer;
}

void libusb_free_transfer(libusb_transfer* transfer) {
  if (transfer == nullptr)
    return;
  {
    Bus& bus = TheBus();
    std::lock_guard lock(bus.mutex);
    // erase returns 1 for a transfer the bus still holds and 0 for others, which makes the count.
    bus.freedInFlight += static_cast<int>(bus.inFlight.erase(transfer));
  }
  if ((transfer->flags & LIBUSB_TRANSFER_FREE_BUFFER) != 0)
    std::free(transfer->buffer);
  std::free(transfer);
}

int libusb_submit_transfer(libusb_transfer* transfer) {
  Bus& bus = TheBus();
  std::unique_lock lock(bus.mutex);
  if (bus.inFlight.count(transfer) != 0)
    return LIBUSB_ERROR_BUSY;
  Device& device = *DeviceOf(transfer->dev_handle);
  if (!device.present)
    return LIBUSB_ERROR_NO_DEVICE;
  if (transfer->type != LIBUSB_TRANSFER_TYPE_BULK || device.claimedBy != transfer->dev_handle)
    return LIBUSB_ERROR_NOT_SUPPORTED;
  // The transfer itself is the owner: Cancel finds the request by it, and Complete casts it back.
  const InRequest request{transfer->buffer, transfer->length, 0, transfer};
  if (transfer->endpoint == kOutEndpoint) {
    device.chip.BulkOut(transfer->buffer, transfer->length, bus.now);
    InRequest done = request;
    done.actual = transfer->length;
    // Written bytes take no time, but the outcome still goes through the queue, so the callback
    // runs from an event call and not inside this one.
    Complete(bus, done, LIBUSB_TRANSFER_COMPLETED);
  } else if (transfer->endpoint == kInEndpoint) {
    // A packet of 64 bytes must fit, as SendPacket writes to the oldest request without checking
    // its room first.
    if (transfer->length < EmulatedFt232r::kPacketBytes)
      return LIBUSB_ERROR_INVALID_PARAM;
    // Entered before Queue, which may finish the transfer on the spot; entered afterwards, it
    // would stay in flight though done.
    bus.inFlight[transfer] = &device;
    // A halted endpoint accepts the submission and reports the stall through the completion.
    if (device.halted) {
      Complete(bus, request, LIBUSB_TRANSFER_STALL);
      bus.changed.notify_all();
      return 0;
    }
    std::vector<InRequest> done;
    device.chip.Queue(request, bus.now, done);
    for (const InRequest& finished : done)
      Complete(bus, finished, LIBUSB_TRANSFER_COMPLETED);
    // Comes after Queue, so a transfer that got data at once is not failed.
    FailEmptyTransfers(bus, device);
  } else {
    return LIBUSB_ERROR_NOT_FOUND;
  }
  bus.changed.notify_all();
  // A callback that submits is counted in delivering, so waiting here would be waiting for itself
  // until the 10 seconds are up.
  if (bus.submitSettles && !tInCallbacks)
    WaitDelivered(bus, lock);
  return 0;
}

int libusb_cancel_transfer(libusb_transfer* transfer) {
  Bus& bus = TheBus();
  std::unique_lock lock(bus.mutex);
  // Whoever cancels waits for the event thread; a held-up thread would come
  // back in that time, so the stall runs out now.
  if (!bus.realtime && Stalled(bus))
    AdvanceTo(bus, lock, bus.stallUntil, false);
  // Looked up after the stall has run out, since that may have finished the transfer.
  const auto it = bus.inFlight.find(transfer);
  if (it == bus.inFlight.end())
    return LIBUSB_ERROR_NOT_FOUND;
  InRequest request;
  if (!it->second->chip.Cancel(transfer, request))
    return LIBUSB_ERROR_NOT_FOUND;
  // The chip has dropped the request but the entry in inFlight stays, so submitting it again gives
  // LIBUSB_ERROR_BUSY.
  if (bus.cancelsLost)
    return 0;  // still ours, and never handed back
  Complete(bus, request, LIBUSB_TRANSFER_CANCELLED, true);
  bus.changed.notify_all();
  return 0;
}

int libusb_handle_events_timeout_completed(libusb_context* context, struct timeval* timeout,
                                           int* completed) {
  Bus& bus = TheBus();
  std::unique_lock lock(bus.mutex);
  const auto wait = timeout != nullptr ? std::chrono::seconds(timeout->tv_sec) +
                                             std::chrono::microseconds(timeout->tv_usec)
                                       : std::chrono::microseconds(60'000'000);
  // Fixed once on the real clock, so wake-ups meant for other contexts do not lengthen the wait.
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (!HasDeliverable(bus, context)) {
    // Looked at again after every wake-up, but completions that are ready win over it.
    if (completed != nullptr && *completed != 0)
      return 0;
    if (bus.changed.wait_until(lock, deadline) == std::cv_status::timeout &&
        !HasDeliverable(bus, context)) {
      return 0;
    }
  }
  // The batch is set aside under the mutex in queue order, and what a stall holds stays behind.
  // Completions caused by the callbacks wait for the next call.
  std::vector<Completion> batch;
  for (auto it = context->completions.begin(); it != context->completions.end();) {
    if (Deliverable(bus, *it)) {
      batch.push_back(*it);
      it = context->completions.erase(it);
    } else {
      ++it;
    }
  }
  // Raised before the mutex is released; otherwise WaitDelivered could find the queue empty and
  // move time on before the callbacks had run.
  ++context->delivering;
  // Callbacks may submit or cancel transfers, and those calls lock this same mutex, which is not
  // recursive.
  lock.unlock();
  tInCallbacks = true;
  for (const Completion& completion : batch) {
    completion.transfer->status = completion.status;
    completion.transfer->actual_length = completion.actual;
    // The last use of the transfer, because the callback may free it.
    completion.transfer->callback(completion.transfer);
  }
  tInCallbacks = false;
  lock.lock();
  --context->delivering;
  bus.changed.notify_all();
  return 0;
}

int libusb_handle_events_timeout(libusb_context* context, struct timeval* timeout) {
  return libusb_handle_events_timeout_completed(context, timeout, nullptr);
}

}  // extern "C"
