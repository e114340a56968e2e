#!/usr/bin/env python3
"""A recording of any length (a day of ktv58 record, say) plotted through its envelope: the
minimum and maximum of each column, as the window draws it, without reading every sample.

    ktv58 record --clock 1kHz --duration 24h -o day.wav --simulate=counter,pace=max
    python3 plot_long_recording.py day.wav
"""

import argparse

import numpy as np

import ktv58

parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
parser.add_argument("file")
parser.add_argument("--columns", type=int, default=1000)
parser.add_argument("--save", metavar="PNG", help="write the plot to this file instead of showing it")
args = parser.parse_args()

with ktv58.open(args.file) as recording:
    low, high = recording.envelope(0, recording.count, args.columns)
    summary = recording.summary()
    rate = recording.rate
print(f"{summary.count} samples, {summary.minimum:.5f} V to {summary.maximum:.5f} V, "
      f"DC {summary.dc_average:.5f} V, AC rms {summary.ac_rms:.5f} V")
# Where each column starts, in seconds (in samples for an edge clock).
starts = np.arange(args.columns) * (summary.count / args.columns) / (rate or 1)
try:
    import matplotlib.pyplot as plt
except ImportError:
    print("matplotlib is not installed: nothing plotted")
else:
    plt.fill_between(starts, low, high, step="post", linewidth=0)
    plt.xlabel("time (s)" if rate else "sample")
    plt.ylabel("volts")
    plt.title(args.file)
    if args.save:
        plt.savefig(args.save)
    else:
        plt.show()
