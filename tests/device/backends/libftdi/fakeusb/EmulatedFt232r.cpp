/*
 * Plays an FT232R with an instrument on its serial line, driven by the times its caller hands in.
 * Calls that depend on the stream first bring it up to the given time, turning elapsed nanoseconds
 * into pattern bytes that enter the FIFO or are lost, and then act on the result. The bytes leave
 * the FIFO as packets, into queued requests or a synchronous read, and requests that end go back
 * through a list for the caller to complete. The caller asks for the next event and steps to it,
 * so nothing due in between is skipped.
 */
#include "EmulatedFt232r.h"

#include <libusb-1.0/libusb.h>

#include <algorithm>

#include "device/Ktv58Protocol.h"

namespace fakeusb {
namespace {

constexpr uint8_t kResetRequest = 0x00;
constexpr uint8_t kModemControlRequest = 0x01;
constexpr uint8_t kFlowControlRequest = 0x02;
constexpr uint8_t kBaudRequest = 0x03;
constexpr uint8_t kDataRequest = 0x04;
constexpr uint8_t kPollModemRequest = 0x05;
constexpr uint8_t kSetLatencyRequest = 0x09;
constexpr uint8_t kGetLatencyRequest = 0x0A;
constexpr uint8_t kBitModeRequest = 0x0B;
constexpr uint8_t kReadEepromRequest = 0x90;
constexpr uint16_t kResetSio = 0;
constexpr uint16_t kFlushOutput = 1;  // host -> chip
constexpr uint16_t kFlushInput = 2;   // chip -> host
constexpr uint64_t kNsPerMs = 1'000'000;

// The FT232R's baud divisor: 14 integer bits in value, a fraction in
// eighths coded in value's top two bits and index bit 0; 0 and 1 are the
// special 3 and 2 MBaud.
uint64_t DecodeBaud(uint16_t value, uint16_t index) {
  // Indexed by the three-bit code. The entry 0 belongs to code 0 alone, so once whole parts 0 and
  // 1 with code 0 have returned, the divisor below cannot be zero.
  static constexpr int kEighths[8] = {0, 4, 2, 1, 3, 5, 6, 7};
  const uint64_t whole = value & 0x3fff;
  const int code = ((value >> 14) & 3) | ((index & 1) << 2);
  if (code == 0 && whole == 0)
    return 3'000'000;
  if (code == 0 && whole == 1)
    return 2'000'000;
  // Clock and divisor are both in eighths: value 0x4138 with index 0 gives whole 312 and code 1,
  // so 24,000,000 / (2496 + 4) = 9600 baud.
  return 3'000'000 * 8 / (whole * 8 + kEighths[code]);
}

}  // namespace

uint64_t EmulatedFt232r::ArrivedBy(uint64_t t) const {
  const uint64_t end = std::min(t, stoppedAt_);
  if (end <= streamStart_)
    return 0;
  // A millisecond after the start makes 1,000,000 * 3 / 20,000 = 150 bytes; a byte still under way
  // is not counted.
  return std::min((end - streamStart_) * 3 / kNsPerByteTimes3, StreamEnd());
}

uint64_t EmulatedFt232r::ArrivalOf(uint64_t k) const {
  // Rounded up, so that ArrivedBy at this time counts byte k: byte 0 comes at 6667 ns, where 6666
  // would still give 0 bytes. NextEvent would otherwise name a time at which nothing has come yet.
  return streamStart_ + ((k + 1) * kNsPerByteTimes3 + 2) / 3;
}

uint64_t EmulatedFt232r::LatencyNs() const {
  // At least 1 ms, because a zero period would be due again at the instant it ran and hold time
  // still while requests are queued.
  return static_cast<uint64_t>(std::max(latencyMs, 1)) * kNsPerMs;
}

void EmulatedFt232r::Produce(uint64_t t) {
  if (!started_)
    return;
  if (unpaced) {
    for (; streaming && fifo_.size() < kFifoBytes && produced_ < StreamEnd(); ++produced_)
      fifo_.push_back(PatternByte(produced_));
    return;
  }
  const uint64_t target = ArrivedBy(t);
  // Each byte meets one fate, the first that applies, and produced_ moves on for lost ones too,
  // which leaves a gap in the pattern.
  for (; produced_ < target; ++produced_) {
    const uint64_t arrival = ArrivalOf(produced_);
    if (baud != ktv::kBaudRate) {
      ++lostBytes;
      errorsPending_ |= kFramingError;
    } else if (dropBytes > 0 && arrival >= dropFromNs) {
      --dropBytes;
      ++lostBytes;
      errorsPending_ |= kOverrun;
    } else if (lineErrorBits != 0 && arrival >= lineErrorFromNs) {
      ++lostBytes;
      errorsPending_ |= lineErrorBits;
      lineErrorBits = 0;
    } else if (vanishBytes > 0 && arrival >= vanishFromNs) {
      --vanishBytes;
      ++lostBytes;
    } else if (fifo_.size() < kFifoBytes) {
      fifo_.push_back(PatternByte(produced_));
    } else {
      ++lostBytes;
      errorsPending_ |= kOverrun;
    }
  }
}

// Needs a pending request and at least payload bytes in the FIFO. The oldest request has room for
// a packet, since one with less than 64 bytes left is removed below.
void EmulatedFt232r::SendPacket(int payload, uint64_t now, std::vector<InRequest>& done) {
  InRequest& request = pending_.front();
  unsigned char* packet = request.buffer + request.actual;
  packet[0] = kModemStatus;
  packet[1] = kLineStatus | errorsPending_;
  overruns += (errorsPending_ & kOverrun) != 0 ? 1 : 0;
  errorsPending_ = 0;
  for (int i = 0; i < payload; ++i) {
    packet[2 + i] = fifo_.front();
    fifo_.pop_front();
  }
  request.actual += 2 + payload;
  deliveredBytes += static_cast<uint64_t>(payload);
  shortPackets += payload < kPayloadBytes ? 1 : 0;
  if (unpaced)
    Produce(now);
  // A short packet ends the transfer, and so does a full buffer.
  if (payload < kPayloadBytes || request.length - request.actual < kPacketBytes) {
    // A length of 100 takes one full packet, and the 36 bytes left cannot hold another.
    done.push_back(request);
    pending_.pop_front();
  }
}

void EmulatedFt232r::Send(uint64_t now, std::vector<InRequest>& done) {
  if (silent)
    return;
  while (!pending_.empty() && fifo_.size() >= static_cast<size_t>(kPayloadBytes))
    SendPacket(kPayloadBytes, now, done);
  // Full packets do not hold the timer back; a flush due while no request
  // was pending goes out with the next one.
  if (!pending_.empty() && now >= lastFlush_ + LatencyNs()) {
    // The loop above leaves at most 61 bytes here, so this packet is short; with an empty FIFO it
    // is two status bytes alone and still ends the transfer.
    SendPacket(static_cast<int>(fifo_.size()), now, done);
    lastFlush_ = now;
  }
}

uint64_t EmulatedFt232r::NextEvent() const {
  if (pending_.empty() || silent)
    return kNever;  // bytes only pile up (or drop) until a request comes
  uint64_t next = lastFlush_ + LatencyNs();
  if (streaming && fifo_.size() < static_cast<size_t>(kPayloadBytes)) {
    // From an empty FIFO at the start of a stream the 62nd byte comes after 413,334 ns. Bytes lost
    // on the way make the guess too early, and the next call then names a later time.
    const uint64_t full = produced_ + (kPayloadBytes - fifo_.size());
    if (full <= StreamEnd())
      next = std::min(next, ArrivalOf(full - 1));
  }
  return next;
}

void EmulatedFt232r::StepTo(uint64_t t, std::vector<InRequest>& done) {
  Produce(t);
  Send(t, done);
}

void EmulatedFt232r::Queue(const InRequest& request, uint64_t now, std::vector<InRequest>& done) {
  Produce(now);
  pending_.push_back(request);
  Send(now, done);
}

bool EmulatedFt232r::Cancel(void* owner, InRequest& request) {
  const auto it = std::find_if(pending_.begin(), pending_.end(),
                               [&](const InRequest& r) { return r.owner == owner; });
  if (it == pending_.end())
    return false;
  request = *it;
  pending_.erase(it);
  return true;
}

bool EmulatedFt232r::TakeEmptyHead(InRequest& request) {
  if (pending_.empty() || pending_.front().actual != 0)
    return false;
  request = pending_.front();
  pending_.pop_front();
  return true;
}

bool EmulatedFt232r::TakeHead(InRequest& request) {
  if (pending_.empty())
    return false;
  request = pending_.front();
  pending_.pop_front();
  return true;
}

std::vector<InRequest> EmulatedFt232r::TakePending() {
  std::vector<InRequest> all(pending_.begin(), pending_.end());
  pending_.clear();
  return all;
}

int EmulatedFt232r::Control(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                            unsigned char* data, uint16_t length, uint64_t now) {
  if ((requestType & 0x60) != LIBUSB_REQUEST_TYPE_VENDOR)
    return LIBUSB_ERROR_PIPE;
  if (silent)
    return LIBUSB_ERROR_TIMEOUT;
  // Brings in what arrived by now, so a purge below discards it and later bytes stay.
  Produce(now);
  switch (request) {
    case kResetRequest:
      if (value == kResetSio || value == kFlushInput) {
        fifo_.clear();
        errorsPending_ = 0;
      }
      resets += value == kResetSio ? 1 : 0;
      inputPurges += value == kFlushInput ? 1 : 0;
      outputPurges += value == kFlushOutput ? 1 : 0;
      return 0;
    case kBaudRequest:
      baud = DecodeBaud(value, index);
      return 0;
    case kSetLatencyRequest:
      latencyMs = value & 0xff;
      return 0;
    case kGetLatencyRequest:
      if (length < 1)
        return LIBUSB_ERROR_OVERFLOW;
      data[0] = static_cast<unsigned char>(latencyMs);
      return 1;
    case kPollModemRequest:
      if (length < 2)
        return LIBUSB_ERROR_OVERFLOW;
      data[0] = kModemStatus;
      data[1] = kLineStatus;
      return 2;
    case kReadEepromRequest:
      ++eepromReads;
      if (eepromFails || index >= eeprom.size() || length < 2)
        return LIBUSB_ERROR_PIPE;
      data[0] = static_cast<unsigned char>(eeprom[index] & 0xff);
      data[1] = static_cast<unsigned char>(eeprom[index] >> 8);
      return 2;
    case kModemControlRequest:
    case kFlowControlRequest:
    case kDataRequest:
    case kBitModeRequest:
      return 0;
    default:
      return LIBUSB_ERROR_PIPE;
  }
}

void EmulatedFt232r::BulkOut(const unsigned char* data, int length, uint64_t now) {
  // Done before any command byte, so a restart, which sets produced_ to 0, does not swallow bytes
  // of the old stream that were already due.
  Produce(now);
  for (int i = 0; i < length; ++i) {
    lastWritten = data[i];
    ++written;
    // Noise to the instrument at another rate; a deaf one obeys nothing.
    if (baud != ktv::kBaudRate || deaf)
      continue;
    if (data[i] == ktv::kStartCommand && !streaming) {
      // A new stream starts at frame 0.
      streaming = true;
      started_ = true;
      streamStart_ = now;
      stoppedAt_ = kNever;
      produced_ = 0;
    } else if (data[i] == ktv::kStopCommand && streaming) {
      streaming = false;
      stoppedAt_ = now;
    }
  }
}

int EmulatedFt232r::BulkInNow(unsigned char* data, int length, uint64_t now) {
  Produce(now);
  if (length < 2)
    return 0;
  const int payload = static_cast<int>(std::min<size_t>(
      {fifo_.size(), static_cast<size_t>(kPayloadBytes), static_cast<size_t>(length - 2)}));
  data[0] = kModemStatus;
  data[1] = kLineStatus | errorsPending_;
  errorsPending_ = 0;
  for (int i = 0; i < payload; ++i) {
    data[2 + i] = fifo_.front();
    fifo_.pop_front();
  }
  lastFlush_ = now;
  return 2 + payload;
}

}  // namespace fakeusb
