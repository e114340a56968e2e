#pragma once

// The chip's bulk-IN stream on the handle libftdi opened: several transfers
// always queued with libusb's asynchronous calls, one event thread that
// completes them into the receive ring the engine reads. The two status
// bytes of every packet are stripped here; a lost byte ends the stream
// instead of shifting every later frame.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "device/DeviceStatus.h"
#include "device/Ftd2xx.h"
#include "device/backends/libftdi/LibFtdiLibrary.h"
#include "device/backends/libftdi/ReceiveRing.h"

namespace ktv {

class LibFtdiStream {
 public:
  // The chip's latency timer, set at open: a partly filled packet goes out
  // at once, so the last frames before a stop arrive without delay. It runs
  // out every 2 ms whether full packets went out or not and the chip then
  // sends a short packet, which ends the transfer: a transfer covers 2 ms
  // of stream however large it is (16 packets would hold 6.6 ms).
  static constexpr int kLatencyMs = 2;
  static constexpr int kPacketsPerTransfer = 16;
  // While the event thread is held up the host controller fills only the
  // transfers already queued, one per latency period: 128 of them hold
  // 256 ms of stream, so a stall of 100 ms, and twice that, loses nothing
  // before the chip's 256-byte FIFO (1.7 ms) would.
  static constexpr int kTransfers = 128;
  static_assert(kTransfers * kLatencyMs >= 2 * 100);
  static constexpr size_t kRingBytes = size_t{1} << 20;
  // Refused submissions of one transfer in a row before the link counts as
  // broken; a device that is gone is not retried at all.
  static constexpr int kTransferRetries = 3;
  // How long a purge or close waits for cancelled transfers to come back;
  // libusb always hands them back, but a hang must never be the price if not.
  static constexpr int kCancelWaitMs = 3000;
  // Bits of the second status byte that say a byte was dropped or received
  // wrongly (overrun, framing error, break, receive-FIFO error): either can
  // shift every later frame.
  static constexpr uint8_t kOverrunBit = 0x02;
  static constexpr uint8_t kFramingErrorBit = 0x08;
  static constexpr uint8_t kBreakBit = 0x10;
  static constexpr uint8_t kFifoErrorBit = 0x80;
  static constexpr uint8_t kLossBits = kOverrunBit | kFramingErrorBit | kBreakBit | kFifoErrorBit;

  LibFtdiStream(const LibFtdiApi& api, ftdi_context* context);
  ~LibFtdiStream();
  LibFtdiStream(const LibFtdiStream&) = delete;
  LibFtdiStream& operator=(const LibFtdiStream&) = delete;

  // Queues the transfers and starts the event thread. False when not one
  // transfer could be queued.
  bool Start();

  // The ring's fill. Once the stream has ended, with the device gone
  // (FT_IO_ERROR), bytes lost, a transfer failed or none could be submitted
  // (the communication failure): that failure when the ring is empty or
  // holds what the last call counted.
  FT_STATUS QueueStatus(uint32_t& queued);
  // Waits up to timeoutMs for size bytes; gives what is there after that
  // (FT_OK, short), or at once when no more can come.
  FT_STATUS Read(uint8_t* data, uint32_t size, uint32_t& read, uint32_t timeoutMs);
  // No transfer is in flight while chipPurge empties the chip, so nothing
  // received before it reaches the emptied ring. Clears a loss, and a halt
  // of the endpoint, not a vanished device or transfers libusb kept; false
  // from chipPurge is FT_IO_ERROR.
  FT_STATUS Purge(const std::function<bool()>& chipPurge);

  // FT_IO_ERROR once the device is gone, the communication failure once
  // libusb kept cancelled transfers (the device is lost to us); else FT_OK.
  FT_STATUS Health();
  // For calls on libftdi that found the device gone before the stream did.
  void MarkGone();
  // For calls on libftdi that failed otherwise: the first fault is the one told.
  void NoteFault(LinkFault fault);
  // The first fault since the last call, forgotten.
  LinkFault TakeFault();

 private:
  enum class Slot : uint8_t { Idle, Submitting, InFlight };
  struct Transfer {
    libusb_transfer* transfer = nullptr;
    Slot state = Slot::Idle;
  };

  static void LIBUSB_CALL OnComplete(libusb_transfer* transfer);
  void Completed(libusb_transfer* transfer);
  // Takes the payload of each packet into the ring; what was lost, if any.
  LinkFault TakePackets(const libusb_transfer& transfer);
  void Note(LinkFault fault);  // the caller holds mutex_
  // Whether libusb took it.
  bool Submit(Transfer& slot);
  // Cancels every transfer and waits until all are back; the caller set
  // holding_ or stopping_ first, so none is submitted again. False when some
  // did not come back in kCancelWaitMs: they are abandoned, the device gone.
  bool CancelAll(std::unique_lock<std::mutex>& lock);
  void EventLoop();
  Transfer& SlotOf(libusb_transfer* transfer);
  bool Failed() const { return gone_ || lost_ || broken_ || abandoned_; }
  // Nothing more will reach the ring: nothing after a loss is taken, a
  // device that went may still hand back transfers that carry data, and
  // transfers libusb kept never come.
  bool Ended() const { return lost_ || broken_ || abandoned_ || (gone_ && inFlight_ == 0); }
  FT_STATUS EndStatus() const { return gone_ ? FT_IO_ERROR : kCommunicationFailure; }

  const LibFtdiApi& api_;
  ftdi_context* const context_;
  const int packetBytes_;

  // Guards everything below. The event thread fills the ring and counts
  // transfers; the caller's thread reads the ring and purges. libusb is
  // never called while it is held.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Transfer> transfers_;
  int inFlight_ = 0;  // Submitting or InFlight
  ReceiveRing ring_{kRingBytes};
  // What the last queue status saw: had the stream ended, and the fill.
  bool endSeen_ = false;
  size_t fillSeen_ = 0;
  bool gone_ = false;                   // latched: the device vanished
  bool lost_ = false;                   // bytes were dropped; cleared by a purge
  bool broken_ = false;                 // transfers could not be submitted; cleared by a purge
  bool halted_ = false;                 // the endpoint stalled; cleared by a purge
  bool holding_ = false;                // a purge is under way: nothing is resubmitted
  bool stopping_ = false;               // closing: nothing is resubmitted, the thread ends
  bool abandoned_ = false;              // latched: libusb kept cancelled transfers
  LinkFault fault_ = LinkFault::kNone;  // the first since TakeFault
  std::thread eventThread_;
};

}  // namespace ktv
