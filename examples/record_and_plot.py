#!/usr/bin/env python3
"""One recording into a numpy array, plotted with matplotlib if it is installed.

    python3 record_and_plot.py                     # a simulated instrument
    python3 record_and_plot.py --serial 1001       # a real KTV-58
    python3 record_and_plot.py --save plot.png     # into a file, as on a machine without a screen
"""

import argparse

import numpy as np

import ktv58

parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
parser.add_argument("--serial", help="the instrument's serial number (default: the first)")
parser.add_argument("--clock", default="10kHz")
parser.add_argument("--count", type=int, default=5000)
parser.add_argument("--simulate", default="sine:2V:50Hz", help="a simulated signal")
parser.add_argument("--save", metavar="PNG", help="write the plot to this file instead of showing it")
args = parser.parse_args()

simulate = None if args.serial else f"signal={args.simulate}"
with ktv58.Instrument(serial=args.serial, simulate=simulate) as instrument:
    volts = instrument.record(args.clock, count=args.count)

rate = ktv58.clock_rate(args.clock)  # None for an edge clock: no time axis
seconds = np.arange(len(volts)) / (rate or 1)
print(f"{len(volts)} samples: {volts.min():.5f} V to {volts.max():.5f} V, "
      f"mean {volts.mean():.5f} V")
try:
    import matplotlib.pyplot as plt
except ImportError:
    print("matplotlib is not installed: nothing plotted")
else:
    plt.plot(seconds, volts, linewidth=0.7)
    plt.xlabel("time (s)" if rate else "sample")
    plt.ylabel("volts")
    plt.title(f"KTV-58 {instrument.serial}, {args.clock}")
    if args.save:
        plt.savefig(args.save)
    else:
        plt.show()
