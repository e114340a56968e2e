#include "device/backends/libftdi/LibFtdiStream.h"

#include <sys/time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <utility>

#include "device/DeviceStatus.h"

namespace ktv {

LibFtdiStream::LibFtdiStream(const LibFtdiApi& api, ftdi_context* context)
    : api_(api),
      context_(context),
      packetBytes_(context->max_packet_size >= 8 ? static_cast<int>(context->max_packet_size)
                                                 : 64) {}

LibFtdiStream::~LibFtdiStream() {
  {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    CancelAll(lock);
  }
  changed_.notify_all();
  if (eventThread_.joinable())
    eventThread_.join();
  // One libusb still holds may yet be written: it stays, buffer and all.
  for (Transfer& slot : transfers_) {
    if (slot.state == Slot::Idle)
      api_.freeTransfer(slot.transfer);
  }
}

bool LibFtdiStream::Start() {
  const int transferBytes = packetBytes_ * kPacketsPerTransfer;
  for (int i = 0; i < kTransfers; ++i) {
    libusb_transfer* transfer = api_.allocTransfer(0);
    auto* buffer = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(transferBytes)));
    if (transfer == nullptr || buffer == nullptr) {
      api_.freeTransfer(transfer);
      std::free(buffer);
      break;
    }
    // No time-out: an idle chip still answers every latency period.
    libusb_fill_bulk_transfer(transfer, context_->usb_dev,
                              static_cast<unsigned char>(context_->out_ep), buffer, transferBytes,
                              &LibFtdiStream::OnComplete, this, 0);
    transfer->flags = LIBUSB_TRANSFER_FREE_BUFFER;
    transfers_.push_back({transfer, Slot::Idle});
  }
  eventThread_ = std::thread([this] { EventLoop(); });
  // Whether any went in, not what is still in flight: on a slow machine every
  // one may have ended by now in a loss the open's purge clears (an
  // instrument left streaming, met at libftdi's default rate).
  bool queued = false;
  for (Transfer& slot : transfers_)
    queued = Submit(slot) || queued;
  return queued;
}

void LIBUSB_CALL LibFtdiStream::OnComplete(libusb_transfer* transfer) {
  static_cast<LibFtdiStream*>(transfer->user_data)->Completed(transfer);
}

LibFtdiStream::Transfer& LibFtdiStream::SlotOf(libusb_transfer* transfer) {
  return *std::find_if(transfers_.begin(), transfers_.end(),
                       [&](const Transfer& slot) { return slot.transfer == transfer; });
}

bool LibFtdiStream::Submit(Transfer& slot) {
  {
    std::lock_guard lock(mutex_);
    if (holding_ || stopping_ || Failed() || slot.state != Slot::Idle)
      return false;
    slot.state = Slot::Submitting;
    ++inFlight_;
  }
  changed_.notify_all();  // the event thread waits for work
  int result = LIBUSB_ERROR_OTHER;
  for (int attempt = 0; attempt <= kTransferRetries; ++attempt) {
    result = api_.submitTransfer(slot.transfer);
    if (result == 0 || result == LIBUSB_ERROR_NO_DEVICE)
      break;
  }
  bool cancel = false;
  {
    std::lock_guard lock(mutex_);
    if (result == 0) {
      // The event thread may have completed it already, and left it idle.
      if (slot.state == Slot::Submitting) {
        slot.state = Slot::InFlight;
        // A purge or close began while this was being submitted.
        cancel = holding_ || stopping_;
      }
    } else {
      slot.state = Slot::Idle;
      --inFlight_;
      if (result == LIBUSB_ERROR_NO_DEVICE) {
        gone_ = true;
        Note(LinkFault::kUnplugged);
      } else {
        broken_ = true;
        Note(LinkFault::kTransferFailed);
      }
    }
  }
  changed_.notify_all();
  if (cancel)
    api_.cancelTransfer(slot.transfer);
  return result == 0;
}

LinkFault LibFtdiStream::TakePackets(const libusb_transfer& transfer) {
  const uint8_t* data = transfer.buffer;
  const size_t length = static_cast<size_t>(std::max(transfer.actual_length, 0));
  const size_t packet = static_cast<size_t>(packetBytes_);
  for (size_t at = 0; at < length; at += packet) {
    const size_t bytes = std::min(packet, length - at);
    if (bytes < 2)
      continue;
    const uint8_t line = data[at + 1];
    if (line & kOverrunBit)
      return LinkFault::kChipOverrun;
    if (line & kLossBits)
      return LinkFault::kLineError;
    // A reader behind by a whole ring has lost bytes as surely as an overrun.
    if (!ring_.Put(data + at + 2, bytes - 2))
      return LinkFault::kReaderBehind;
  }
  return LinkFault::kNone;
}

void LibFtdiStream::Note(LinkFault fault) {
  if (fault_ == LinkFault::kNone)
    fault_ = fault;
}

void LibFtdiStream::Completed(libusb_transfer* transfer) {
  Transfer* slot = nullptr;
  bool resubmit = false;
  {
    std::lock_guard lock(mutex_);
    slot = &SlotOf(transfer);
    slot->state = Slot::Idle;
    --inFlight_;
    // Any other end is a loss: an error can leave the data toggle out of
    // step, so that the packet sent again is dropped as a duplicate; an
    // overflow lost what went past the buffer. Its own packets are not
    // trusted either.
    const libusb_transfer_status status = transfer->status;
    const bool sound = status == LIBUSB_TRANSFER_COMPLETED || status == LIBUSB_TRANSFER_NO_DEVICE;
    // Packets that reached the host count, even after the device went; a
    // cancelled transfer's bytes belong to the purge that cancelled it, and
    // nothing after a loss is in order.
    if (sound && !lost_ && !broken_ && !holding_) {
      const LinkFault loss = TakePackets(*transfer);
      if (loss != LinkFault::kNone) {
        lost_ = true;
        Note(loss);
      }
    }
    if (status == LIBUSB_TRANSFER_NO_DEVICE) {
      gone_ = true;
      Note(LinkFault::kUnplugged);
    } else if (!sound && status != LIBUSB_TRANSFER_CANCELLED) {
      lost_ = true;
      // Ours have no time-out; one that came anyway is a chip gone quiet.
      Note(status == LIBUSB_TRANSFER_TIMED_OUT ? LinkFault::kNotAnswering
                                               : LinkFault::kTransferFailed);
    }
    // Every later transfer stalls too until the halt is cleared.
    if (status == LIBUSB_TRANSFER_STALL)
      halted_ = true;
    resubmit = status != LIBUSB_TRANSFER_CANCELLED && !Failed() && !holding_ && !stopping_;
  }
  changed_.notify_all();
  if (resubmit)
    Submit(*slot);
}

bool LibFtdiStream::CancelAll(std::unique_lock<std::mutex>& lock) {
  if (abandoned_)
    return false;
  std::vector<libusb_transfer*> flying;
  for (const Transfer& slot : transfers_) {
    if (slot.state == Slot::InFlight)
      flying.push_back(slot.transfer);
  }
  lock.unlock();
  // A transfer still being submitted cancels itself once it is in flight.
  for (libusb_transfer* transfer : flying)
    api_.cancelTransfer(transfer);
  lock.lock();
  if (changed_.wait_for(lock, std::chrono::milliseconds(kCancelWaitMs),
                        [&] { return inFlight_ == 0; })) {
    return true;
  }
  // libusb keeps what it never hands back; a device that does that is lost
  // to us, though it may still be on the bus.
  abandoned_ = true;
  Note(LinkFault::kNotAnswering);
  return false;
}

void LibFtdiStream::EventLoop() {
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return inFlight_ > 0 || stopping_; });
      // Stopping, and every transfer is back or given up.
      if (inFlight_ == 0 || (stopping_ && abandoned_))
        return;
    }
    timeval timeout{0, 200'000};
    const int result = api_.handleEvents(context_->usb_ctx, &timeout, nullptr);
    if (result < 0 && result != LIBUSB_ERROR_INTERRUPTED)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));  // no busy loop on a sick context
  }
}

FT_STATUS LibFtdiStream::QueueStatus(uint32_t& queued) {
  std::lock_guard lock(mutex_);
  const size_t fill = ring_.fill();
  queued = static_cast<uint32_t>(fill);
  // Once the stream has ended the bytes that came before are still counted;
  // a caller asking again without having taken any waits for more than can
  // come (the engine takes whole blocks only), so it is told the failure then.
  const bool ended = Ended();
  const bool waitingInVain = ended && endSeen_ && fill == fillSeen_;
  endSeen_ = ended;
  fillSeen_ = fill;
  if (!ended || (fill > 0 && !waitingInVain))
    return FT_OK;
  return EndStatus();
}

FT_STATUS LibFtdiStream::Read(uint8_t* data, uint32_t size, uint32_t& read, uint32_t timeoutMs) {
  read = 0;
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                    [&] { return ring_.fill() >= size || Ended(); });
  if (ring_.fill() == 0 && Ended())
    return EndStatus();
  read = static_cast<uint32_t>(ring_.Take(data, size));
  return FT_OK;
}

FT_STATUS LibFtdiStream::Purge(const std::function<bool()>& chipPurge) {
  bool halted = false;
  {
    std::unique_lock lock(mutex_);
    if (gone_ || abandoned_)
      return EndStatus();
    holding_ = true;
    if (!CancelAll(lock)) {
      // What came before is dropped as asked; nothing can follow it.
      ring_.Clear();
      holding_ = false;
      return EndStatus();
    }
    halted = halted_;
  }
  // A halt left alone would stall every transfer of the next recording.
  const bool cleared = !halted || api_.clearHalt(context_->usb_dev,
                                                 static_cast<unsigned char>(context_->out_ep)) == 0;
  const bool purged = cleared && chipPurge();
  bool gone = false;
  {
    std::lock_guard lock(mutex_);
    ring_.Clear();
    lost_ = broken_ = false;
    halted_ = halted_ && !cleared;
    holding_ = false;
    gone = gone_;
  }
  changed_.notify_all();
  if (!gone) {
    for (Transfer& slot : transfers_)
      Submit(slot);
  }
  return purged ? FT_OK : FT_IO_ERROR;
}

FT_STATUS LibFtdiStream::Health() {
  std::lock_guard lock(mutex_);
  return gone_ || abandoned_ ? EndStatus() : FT_OK;
}

void LibFtdiStream::MarkGone() {
  {
    std::lock_guard lock(mutex_);
    gone_ = true;
    Note(LinkFault::kUnplugged);
  }
  changed_.notify_all();
}

void LibFtdiStream::NoteFault(LinkFault fault) {
  std::lock_guard lock(mutex_);
  Note(fault);
}

LinkFault LibFtdiStream::TakeFault() {
  std::lock_guard lock(mutex_);
  return std::exchange(fault_, LinkFault::kNone);
}

}  // namespace ktv
