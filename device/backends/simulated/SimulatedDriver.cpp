/*
 * Answers the driver calls from a few counters kept for each instrument. FramesSent turns the
 * clock into a frame count, and QueuedBytes takes off what has been read or purged. Calls on a
 * handle, except Close, go through Use, which finds the instrument and applies its unplug fault.
 * Write starts and stops the stream, and Read computes the bytes from the read position when they
 * are asked for. The mutex covers all of this state, so a call takes it before touching an
 * instrument.
 */
#include "device/backends/simulated/SimulatedDriver.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "device/DriverArguments.h"
#include "device/Ktv58Protocol.h"
#include "device/backends/simulated/SimulatedSignal.h"

namespace ktv {

SimulatedDriver::SimulatedDriver(const SimulationSetup& setup, Clock& clock) : clock_(clock) {
  for (const SimulatedInstrumentSetup& instrumentSetup : setup.instruments) {
    // The address of the Instrument later serves as its handle, so each one is allocated on its
    // own and stays put while the vector grows.
    auto instrument = std::make_unique<Instrument>();
    instrument->setup = instrumentSetup;
    instrument->calibration = DefaultSimulatedCalibration();
    instrument->eeprom = SimulatedEeprom(instrument->calibration);
    instruments_.push_back(std::move(instrument));
  }
}

SimulatedDriver::~SimulatedDriver() = default;

// Before the first start command the count is 0; while streaming it follows the clock, and after a
// stop it stays at the frozen count. At 50 frames per millisecond, 2 ms after the start gives 100
// frames.
uint64_t SimulatedDriver::FramesSent(const Instrument& instrument, uint64_t nowNs) const {
  if (!instrument.started)
    return 0;
  uint64_t frames = instrument.frozenFrames;
  if (instrument.streaming) {
    frames = nowNs > instrument.startNs ? (nowNs - instrument.startNs) / kNsPerFrame : 0;
  }
  // The cap applies to running and frozen streams alike; a stall of 0 means that no frame is ever
  // sent.
  if (instrument.setup.stallAfterFrames)
    frames = std::min(frames, *instrument.setup.stallAfterFrames);
  return frames;
}

// The unsigned difference relies on readBytes never passing the bytes sent: Read advances it by at
// most the queued amount, Purge and OpenEx set it to the sent amount, and a new start resets it to
// 0.
uint64_t SimulatedDriver::QueuedBytes(const Instrument& instrument, uint64_t nowNs) const {
  return FramesSent(instrument, nowNs) * kFrameBytes - instrument.readBytes;
}

// The handle is only compared with known addresses and never dereferenced, so an unknown or closed
// one ends as FT_INVALID_HANDLE.
SimulatedDriver::Instrument* SimulatedDriver::Use(FT_HANDLE handle, uint64_t nowNs,
                                                  FT_STATUS& status) {
  for (const auto& instrument : instruments_) {
    if (instrument.get() != handle || !instrument->open)
      continue;
    const auto& unplug = instrument->setup.unplugAfterFrames;
    // The capped frame count is used, so an instrument that stalls at 100 frames never reaches an
    // unplug at 200. An unplug at 0 takes effect on the first call after the start command. The
    // result is latched because listing and opening look at the flag alone.
    if (unplug && instrument->started && FramesSent(*instrument, nowNs) >= *unplug) {
      instrument->unplugged = true;
    }
    if (instrument->unplugged) {
      status = FT_IO_ERROR;
      return nullptr;
    }
    status = FT_OK;
    return instrument.get();
  }
  status = FT_INVALID_HANDLE;
  return nullptr;
}

// Positions in this list are the indexes ListDevices accepts, so they close up when an instrument
// drops out: with the first of two unplugged, the second becomes index 0.
std::vector<SimulatedDriver::Instrument*> SimulatedDriver::Listed() {
  std::vector<Instrument*> listed;
  for (const auto& instrument : instruments_) {
    if (!instrument->unplugged && !instrument->setup.openDenied)
      listed.push_back(instrument.get());
  }
  return listed;
}

FT_STATUS SimulatedDriver::ListDevices(void* arg1, void* arg2, uint32_t flags) {
  if (const FT_STATUS status = CheckListArguments(arg1, arg2, flags))
    return status;
  std::lock_guard lock(mutex_);
  const std::vector<Instrument*> listed = Listed();
  if (flags == FT_LIST_NUMBER_ONLY) {
    *static_cast<uint32_t*>(arg1) = static_cast<uint32_t>(listed.size());
    return FT_OK;
  }
  const bool byDescription = flags == (FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION);
  // For the by-index forms arg1 is the index itself carried in a pointer, not an address to read
  // from.
  const uintptr_t index = reinterpret_cast<uintptr_t>(arg1);
  if (index >= listed.size())
    return FT_DEVICE_NOT_FOUND;
  const Instrument& instrument = *listed[index];
  return CopyListedText(byDescription ? instrument.setup.description : instrument.setup.serial,
                        arg2, flags);
}

// The complement of Listed: an instrument that is still plugged in appears in exactly one of the
// two.
std::vector<UnopenableDevice> SimulatedDriver::UnopenableDevices() {
  std::lock_guard lock(mutex_);
  std::vector<UnopenableDevice> denied;
  for (const auto& instrument : instruments_) {
    const SimulatedInstrumentSetup& setup = instrument->setup;
    if (instrument->unplugged || !setup.openDenied)
      continue;
    denied.push_back({setup.description, setup.serial,
                      setup.description + " " + setup.serial +
                          " (simulated) cannot be opened: no permission for its device node; "
                          "fix: install the udev rule (sudo make install), then re-plug the "
                          "instrument"});
  }
  return denied;
}

FT_STATUS SimulatedDriver::OpenEx(const char* arg, uint32_t flags, FT_HANDLE* handle) {
  if (const FT_STATUS status = CheckOpenArguments(arg, flags, handle))
    return status;
  std::lock_guard lock(mutex_);
  const std::string_view wanted(arg);
  // Tells the two failures apart: a matching instrument that cannot be opened gives
  // FT_DEVICE_NOT_OPENED, no match at all FT_DEVICE_NOT_FOUND.
  bool found = false;
  for (const auto& instrument : instruments_) {
    const std::string& name = flags == FT_OPEN_BY_SERIAL_NUMBER ? instrument->setup.serial
                                                                : instrument->setup.description;
    if (instrument->unplugged || name != wanted)
      continue;
    found = true;
    // As in the USB backend: the first listed instrument with that text is the answer, open
    // already or failing, so opening by description opens the first KTV-58 listed; one that
    // is not listed (denied) is passed over.
    if (instrument->setup.openDenied)
      continue;
    if (instrument->open || instrument->setup.openFails)
      break;
    instrument->open = true;
    // Drops a time-out set through an earlier handle.
    instrument->readTimeoutMs = 500;
    // A fresh handle starts with an empty receive queue.
    instrument->readBytes = FramesSent(*instrument, clock_.NowNs()) * kFrameBytes;
    *handle = instrument.get();
    return FT_OK;
  }
  return found ? FT_DEVICE_NOT_OPENED : FT_DEVICE_NOT_FOUND;
}

// Takes no lock itself, because Purge locks the same non-recursive mutex. A running stream keeps
// running.
FT_STATUS SimulatedDriver::ResetDevice(FT_HANDLE handle) {
  return Purge(handle, FT_PURGE_RX | FT_PURGE_TX);
}

FT_STATUS SimulatedDriver::SetBaudRate(FT_HANDLE handle, uint32_t baud) {
  if (const FT_STATUS refused = CheckBaudRate(baud))
    return refused;
  std::lock_guard lock(mutex_);
  FT_STATUS status;
  // The baud rate does not change the pacing; the call is made for its status and to bring the
  // unplug fault up to date.
  Use(handle, clock_.NowNs(), status);
  return status;
}

FT_STATUS SimulatedDriver::Purge(FT_HANDLE handle, uint32_t mask) {
  std::lock_guard lock(mutex_);
  const uint64_t now = clock_.NowNs();
  FT_STATUS status;
  Instrument* instrument = Use(handle, now, status);
  if (instrument == nullptr)
    return status;
  // Purging moves the read position to the end of the whole frames sent. With 50 frames sent and
  // 100 bytes read, it goes from 100 to 150, and the next read begins with the low byte of frame
  // 50. Transmit has nothing to discard, since Write acts on its bytes at once.
  if (mask & FT_PURGE_RX)
    instrument->readBytes = FramesSent(*instrument, now) * kFrameBytes;
  return FT_OK;
}

FT_STATUS SimulatedDriver::SetTimeouts(FT_HANDLE handle, uint32_t readMs, uint32_t) {
  std::lock_guard lock(mutex_);
  FT_STATUS status;
  Instrument* instrument = Use(handle, clock_.NowNs(), status);
  if (instrument == nullptr)
    return status;
  // A Read already waiting keeps its deadline; the new value counts from the next Read. With 0,
  // Read returns what is queued without sleeping.
  instrument->readTimeoutMs = readMs;
  return FT_OK;
}

FT_STATUS SimulatedDriver::SetUSBParameters(FT_HANDLE handle, uint32_t inSize, uint32_t) {
  if (const FT_STATUS refused = CheckInTransferSize(inSize))
    return refused;
  std::lock_guard lock(mutex_);
  FT_STATUS status;
  Use(handle, clock_.NowNs(), status);
  return status;
}

FT_STATUS SimulatedDriver::ReadEE(FT_HANDLE handle, uint32_t wordOffset, uint16_t* value) {
  if (const FT_STATUS refused = CheckEepromArguments(wordOffset, value))
    return refused;
  std::lock_guard lock(mutex_);
  FT_STATUS status;
  Instrument* instrument = Use(handle, clock_.NowNs(), status);
  if (instrument == nullptr)
    return status;
  if (wordOffset >= instrument->eeprom.size())
    return FT_INVALID_PARAMETER;
  // Checked after the range, so a word beyond the EEPROM is an invalid parameter even when reads
  // are set to fail.
  const auto& failFrom = instrument->setup.eepromFailFromWord;
  if (failFrom && wordOffset >= *failFrom)
    return FT_EEPROM_READ_FAILED;
  *value = instrument->eeprom[wordOffset];
  return FT_OK;
}

FT_STATUS SimulatedDriver::Write(FT_HANDLE handle, const void* data, uint32_t size,
                                 uint32_t* written) {
  if (const FT_STATUS refused = CheckTransferArguments(data, size, written))
    return refused;
  std::lock_guard lock(mutex_);
  const uint64_t now = clock_.NowNs();
  FT_STATUS status;
  Instrument* instrument = Use(handle, now, status);
  if (instrument == nullptr)
    return status;
  // Bytes act in order, all at the same instant. Other bytes are ignored, and so are a start while
  // streaming and a stop while stopped, so neither can disturb the counters.
  for (uint32_t i = 0; i < size; ++i) {
    const uint8_t command = static_cast<const uint8_t*>(data)[i];
    if (command == kStartCommand && !instrument->streaming) {
      // A new stream starts at frame 0; leftovers of an earlier one are gone.
      instrument->started = true;
      instrument->streaming = true;
      instrument->startNs = now;
      instrument->readBytes = 0;
    } else if (command == kStopCommand && instrument->streaming) {
      // Must come before streaming is cleared, because FramesSent follows the clock only while it
      // is set. Frames sent but not yet read stay readable after the stop.
      instrument->frozenFrames = FramesSent(*instrument, now);
      instrument->streaming = false;
    }
  }
  *written = size;
  return FT_OK;
}

FT_STATUS SimulatedDriver::Read(FT_HANDLE handle, void* data, uint32_t size, uint32_t* read) {
  if (const FT_STATUS refused = CheckTransferArguments(data, size, read))
    return refused;
  uint8_t* out = static_cast<uint8_t*>(data);
  std::unique_lock lock(mutex_);
  const uint64_t calledNs = clock_.NowNs();
  // UINT64_MAX means not yet set: the time-out belongs to the instrument, which is known only
  // after Use has succeeded.
  uint64_t deadlineNs = UINT64_MAX;
  while (true) {
    const uint64_t now = clock_.NowNs();
    FT_STATUS status;
    // Looked up again on each pass, since the lock was released during the sleep and the handle
    // may have been closed or the instrument unplugged.
    Instrument* instrument = Use(handle, now, status);
    if (instrument == nullptr)
      return status;
    if (deadlineNs == UINT64_MAX) {
      deadlineNs = calledNs + uint64_t{instrument->readTimeoutMs} * 1'000'000u;
    }
    const uint64_t queued = QueuedBytes(*instrument, now);
    const auto& shortFrom = instrument->setup.shortReadAfterFrames;
    uint64_t take = 0;
    // The fault goes by the read position, not by the frames sent, and never waits. With short=100
    // it begins at byte 300, where a request for 300 bytes gets at most 150, or 0 if nothing is
    // queued.
    if (shortFrom && instrument->readBytes >= *shortFrom * kFrameBytes) {
      take = std::min<uint64_t>(queued, size / 2);
    } else if (queued >= size || now >= deadlineNs) {
      // Either the whole request is there, or the time-out has passed and the caller gets what
      // there is, possibly nothing.
      take = std::min<uint64_t>(queued, size);
    } else {
      // Sleep until the missing bytes are due, or to the time-out.
      uint64_t wakeNs = deadlineNs;
      // Rounds up to the frame that completes the request: from position 0, 100 bytes need (0 +
      // 100 + 2) / 3 = 34 frames.
      const uint64_t framesNeeded = (instrument->readBytes + size + kFrameBytes - 1) / kFrameBytes;
      const auto& stall = instrument->setup.stallAfterFrames;
      // A stopped stream, or one that stalls before the needed frame, can never complete the
      // request, so the sleep then runs to the deadline.
      if (instrument->streaming && (!stall || *stall >= framesNeeded)) {
        wakeNs = std::min(wakeNs, instrument->startNs + framesNeeded * kNsPerFrame);
      }
      // Rounded up to whole milliseconds, so that the bytes are due on waking; an early wake-up
      // only costs another pass.
      const uint64_t sleepMs = std::max<uint64_t>(1, (wakeNs - now + 999'999) / 1'000'000);
      // Sleeping with the lock held would block every other call, including the Write or Close
      // that could end the wait.
      lock.unlock();
      clock_.SleepMs(static_cast<uint32_t>(sleepMs));
      lock.lock();
      continue;
    }
    uint64_t position = instrument->readBytes;
    uint64_t i = 0;
    // Whole frames straight into the caller's buffer; a frame cut by the read goes byte by byte.
    if (position % kFrameBytes == 0) {
      for (; i + kFrameBytes <= take; i += kFrameBytes, position += kFrameBytes) {
        EncodeFrameBytes(
            FrameCode(instrument->setup, instrument->calibration, position / kFrameBytes), out + i);
      }
    }
    // From position 4 with 4 bytes to take, this copies bytes 1 and 2 of frame 1, then bytes 0 and
    // 1 of frame 2. A frame split between two reads is computed twice, with the same result.
    for (; i < take;) {
      uint8_t frame[kFrameBytes];
      EncodeFrameBytes(
          FrameCode(instrument->setup, instrument->calibration, position / kFrameBytes), frame);
      for (uint64_t b = position % kFrameBytes; b < kFrameBytes && i < take; ++b, ++i, ++position) {
        out[i] = frame[b];
      }
    }
    instrument->readBytes = position;
    *read = static_cast<uint32_t>(take);
    return FT_OK;
  }
}

FT_STATUS SimulatedDriver::GetQueueStatus(FT_HANDLE handle, uint32_t* queued) {
  if (const FT_STATUS refused = CheckQueueArgument(queued))
    return refused;
  std::lock_guard lock(mutex_);
  const uint64_t now = clock_.NowNs();
  FT_STATUS status;
  Instrument* instrument = Use(handle, now, status);
  if (instrument == nullptr)
    return status;
  *queued = static_cast<uint32_t>(std::min<uint64_t>(QueuedBytes(*instrument, now), UINT32_MAX));
  return FT_OK;
}

FT_STATUS SimulatedDriver::Close(FT_HANDLE handle) {
  std::lock_guard lock(mutex_);
  for (const auto& instrument : instruments_) {
    if (instrument.get() == handle && instrument->open) {
      // Only the flag changes, so a running stream goes on behind the closed handle. Use is
      // bypassed, which lets the handle of an unplugged instrument be closed too.
      instrument->open = false;
      return FT_OK;
    }
  }
  return FT_INVALID_HANDLE;
}

}  // namespace ktv
