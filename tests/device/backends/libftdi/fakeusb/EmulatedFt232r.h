#pragma once

// An FT232R with a KTV-58 in front, on virtual time. The instrument streams
// the counter pattern (frame n carries code n mod 2^22) at 150,000 bytes/s
// into the chip's 256-byte FIFO after the start byte; the chip hands the
// FIFO to pending bulk-IN requests as 64-byte packets (two status bytes and
// up to 62 payload bytes), and drops bytes, flagging an overrun, when no
// request is pending and the FIFO is full. Both ends of the serial line
// must run at the instrument's 3,000,000 baud: otherwise its commands are
// not understood and its bytes arrive as framing errors. Its latency timer runs whether
// full packets go out or not: each time it expires the chip sends what the
// FIFO holds as a short packet, which ends the host's transfer, so with a
// 2 ms timer a streaming transfer covers 2 ms however large it is. No
// threads, no clock of its own: the bus steps it.

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace fakeusb {

struct InRequest {
  unsigned char* buffer = nullptr;
  int length = 0;
  int actual = 0;
  void* owner = nullptr;  // the libusb_transfer
};

class EmulatedFt232r {
 public:
  static constexpr uint64_t kNsPerByteTimes3 = 20'000;  // 1e9 / 150,000 = 20,000 / 3 ns
  static constexpr size_t kFifoBytes = 256;
  static constexpr int kPacketBytes = 64;
  static constexpr int kPayloadBytes = kPacketBytes - 2;
  static constexpr uint8_t kModemStatus = 0x01;
  static constexpr uint8_t kLineStatus = 0x60;  // transmitter empty
  static constexpr uint8_t kOverrun = 0x02;
  static constexpr uint8_t kFramingError = 0x08;
  static constexpr uint8_t kBreak = 0x10;
  static constexpr uint8_t kFifoError = 0x80;
  static constexpr uint64_t kNever = UINT64_MAX;

  // The byte of the counter pattern at stream position k.
  static unsigned char PatternByte(uint64_t k) {
    const uint64_t code = (k / 3) & ((uint64_t{1} << 22) - 1);
    return static_cast<unsigned char>(code >> (8 * (k % 3)));
  }

  // A vendor request; the bytes moved, or a libusb error.
  int Control(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
              unsigned char* data, uint16_t length, uint64_t now);
  void BulkOut(const unsigned char* data, int length, uint64_t now);
  // A synchronous bulk-IN read: what one packet carries right now.
  int BulkInNow(unsigned char* data, int length, uint64_t now);

  void Queue(const InRequest& request, uint64_t now, std::vector<InRequest>& done);
  // Removes a pending request; false when it is not pending.
  bool Cancel(void* owner, InRequest& request);
  // Every pending request, oldest first, as they stand (unplug).
  std::vector<InRequest> TakePending();
  bool HasPending() const { return !pending_.empty(); }
  // Removes the oldest pending request if nothing was put into it yet.
  bool TakeEmptyHead(InRequest& request);
  // Removes the oldest pending request, with what it holds.
  bool TakeHead(InRequest& request);

  // The next time at which something changes, given that nothing is queued
  // or cancelled in between.
  uint64_t NextEvent() const;
  // Runs the chip up to t; requests finished on the way go to done.
  void StepTo(uint64_t t, std::vector<InRequest>& done);

  // Identity and EEPROM, set by tests.
  std::string description = "KTV-58";
  std::string serial = "1001";
  uint16_t product = 0x6001;
  std::array<uint16_t, 64> eeprom{};
  bool eepromFails = false;
  uint64_t frameLimit = 0;  // frames per stream; 0 = endless
  bool deaf = false;        // the instrument obeys no command (a wedged one)
  // The chip answers nothing on USB: requests time out, no packet is sent.
  bool silent = false;
  // The instrument sends as fast as the host takes it and never overflows
  // the FIFO (for slow hosts); otherwise at 150,000 bytes/s of the clock.
  bool unpaced = false;
  uint64_t dropBytes = 0;   // stream bytes to drop as an overflow would,
  uint64_t dropFromNs = 0;  // once they arrive at or after this time
  // Line-status error bits for the first byte that arrives at or after
  // lineErrorFromNs: that byte is received wrongly and never reaches the
  // FIFO, and the packet that follows carries the bits.
  uint8_t lineErrorBits = 0;
  uint64_t lineErrorFromNs = 0;
  // Stream bytes that vanish without any flag, as a packet the host
  // drops for a duplicate does, once they arrive at or after this time.
  uint64_t vanishBytes = 0;
  uint64_t vanishFromNs = 0;

  // What the host did to the chip, for tests.
  uint64_t baud = 0;
  int latencyMs = 16;
  int resets = 0;
  int inputPurges = 0;   // chip -> host FIFO emptied
  int outputPurges = 0;  // host -> chip FIFO emptied
  int eepromReads = 0;
  uint64_t written = 0;
  int lastWritten = -1;
  bool streaming = false;
  uint64_t lostBytes = 0;       // dropped by a full FIFO
  uint64_t deliveredBytes = 0;  // payload put into IN requests
  int overruns = 0;             // packets sent with the overrun bit
  uint64_t shortPackets = 0;    // sent with less than a full payload

 private:
  uint64_t StreamEnd() const { return frameLimit == 0 ? kNever : 3 * frameLimit; }
  uint64_t ArrivedBy(uint64_t t) const;  // stream bytes produced by time t
  uint64_t ArrivalOf(uint64_t k) const;  // when byte k is there
  uint64_t LatencyNs() const;
  void Produce(uint64_t t);
  void SendPacket(int payload, uint64_t now, std::vector<InRequest>& done);
  void Send(uint64_t now, std::vector<InRequest>& done);

  bool started_ = false;
  uint64_t streamStart_ = 0;
  uint64_t stoppedAt_ = kNever;
  uint64_t produced_ = 0;  // stream bytes produced so far
  std::deque<unsigned char> fifo_;
  uint8_t errorsPending_ = 0;  // line-status bits for the next packet
  uint64_t lastFlush_ = 0;     // the latency timer last ran out
  std::deque<InRequest> pending_;
};

}  // namespace fakeusb
