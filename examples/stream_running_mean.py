#!/usr/bin/env python3
"""A stream of blocks with a running mean, until Ctrl-C (or --blocks of them).

    python3 stream_running_mean.py                 # a simulated instrument, until Ctrl-C
    python3 stream_running_mean.py --blocks 20     # twenty blocks, then stop
"""

import argparse

import ktv58

parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
parser.add_argument("--serial", help="the instrument's serial number (default: simulated)")
parser.add_argument("--clock", default="50kHz")
parser.add_argument("--block", type=int, default=5000)
parser.add_argument("--blocks", type=int, default=0, help="stop after this many (0: Ctrl-C)")
args = parser.parse_args()

total = 0.0
count = 0
with ktv58.Instrument(serial=args.serial, simulate=None if args.serial else True) as instrument:
    try:
        with instrument.stream(args.clock, args.block) as stream:
            for n, block in enumerate(stream, 1):
                total += float(block.sum())
                count += len(block)
                print(f"block {n}: mean {block.mean():+.5f} V, running mean {total / count:+.5f} V")
                if n == args.blocks:
                    break
    except KeyboardInterrupt as stop:
        # Ctrl-C while the stream waits stops it as the window's Stop does and raises
        # ktv58.Interrupted with the samples since the last block; during this loop's own
        # work it is Python's plain KeyboardInterrupt, and the block in hand was counted.
        if isinstance(stop, ktv58.Interrupted):
            total += float(stop.samples.sum())
            count += len(stop.samples)
    except ktv58.LinkError as lost:
        print(lost)
        raise SystemExit(1)
print(f"{count} samples, mean {total / count:+.5f} V" if count else "no samples")
