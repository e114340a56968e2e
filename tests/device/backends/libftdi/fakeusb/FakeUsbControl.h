#pragma once

// How tests steer the fake libusb-1.0.so.0: one C entry point, looked up
// with dlsym, so the test and libftdi share the one loaded copy.
//
//   reset                       empty bus, virtual time 0, lock-step pacing
//   add        text "DESC|SERIAL", value product ID (0: 0x6001) -> device index
//   deny       device: opening it fails with LIBUSB_ERROR_ACCESS
//   unplug     device: gone; its pending transfers end with NO_DEVICE
//   unplug_at  device, value: unplugged when virtual time reaches value ns
//   eeprom     device, value (word << 16) | content
//   eeprom_fails device, value 0/1
//   drop       device, value: stream bytes the chip drops, flagging an overrun,
//              from the time set by drop_from (value ns; default 0)
//   frames     device, value: frames per stream (0 endless)
//   transfer_fault device, value a libusb_transfer_status, text a virtual
//              time (ns, decimal; empty: now): then the oldest IN transfer
//              ends with it, keeping what it holds. ERROR and OVERFLOW lose the
//              chip's next packet unflagged (a duplicate dropped for a data
//              toggle out of step, bytes past the buffer); STALL halts the IN
//              endpoint: every transfer ends STALL until libusb_clear_halt
//   deaf       device, value 0/1: the instrument obeys no command byte
//   mute       device, value 0/1, text a virtual time as for transfer_fault:
//              from then on the chip answers nothing: control and bulk
//              requests time out, IN transfers never complete (0: at once
//              back to normal)
//   clear_halt_fails device, value 0/1: libusb_clear_halt fails with an I/O error
//   line_error device, value line-status bits, text a virtual time as above:
//              the first byte arriving then is received wrongly (lost) and
//              the next packet carries the bits
//   fail_transfers device, value: the next IN transfers end in an error, empty;
//              one submitted while others fail ends at once
//   advance    value ns of virtual time; returns the time reached. In lock
//              step every transfer that completes is handed to the event
//              thread before time goes on, as a thread that never sleeps
//              would take it.
//   stall      value ns: the event thread is held up for that long, from now
//              or from the virtual time in text (ns, decimal)
//   most_held  completions held up by a stall at once, at most
//   submit_settles value 1: a transfer that ends as it is submitted (see
//              fail_transfers) is taken by the event thread, with all that
//              follows from it, before the submitting call returns
//   cancels_lost value 1: a cancelled transfer is never handed back
//   freed_in_flight transfers freed while not handed back
//   realtime   value 1: virtual time follows the steady clock (a pacing
//              thread, and each control or bulk transfer first brings it up
//              to the clock); 0: back to lock step
//   now, pacer_cpu_ns, in_flight (IN transfers queued in the chips)
//   and per device: baud latency resets input_purges output_purges
//   eeprom_reads written last_written streaming lost delivered overruns short_packets
//   halted cleared_halts
//   open (handles) claimed driver_bound address
//
// Unknown operations give -1.

extern "C" {
using FakeUsbControlFn = long long (*)(const char* op, int device, long long value,
                                       const char* text);
}
inline constexpr char kFakeUsbControlSymbol[] = "fakeusb_control";
