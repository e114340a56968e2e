"""What a user would write instead of `ktv58 render` of a long float32 WAV: the whole view's
737 columns of the window's plot (each column's samples by the window's mapping, their
highest and lowest and the last, in rows of the plot), from a memory map of the samples."""
import struct
import sys

import numpy as np

COLUMNS = 737
TOP, HEIGHT = 28, 538  # rows of the plot: +11 V on the top row, -11 V on the bottom one


def data_chunk(path):
    with open(path, "rb") as wav:
        head = wav.read(12)
        at = 12
        while True:
            wav.seek(at)
            tag, size = struct.unpack("<4sI", wav.read(8))
            if tag == b"data":
                return at + 8
            at += 8 + size + (size & 1)


path = sys.argv[1]
samples = np.memmap(path, dtype="<f4", mode="r", offset=data_chunk(path))
count = len(samples)
ratio = COLUMNS / count
# The first sample of each column: the smallest i whose column int(i * ratio + 0.5) is k.
starts = np.ceil((np.arange(COLUMNS) - 0.5) / ratio).clip(0, count).astype(np.int64)
highest = np.maximum.reduceat(samples, starts)
lowest = np.minimum.reduceat(samples, starts)
last = samples[np.append(starts[1:], count) - 1]
scale, offset = HEIGHT * -0.5 / 11.0, TOP + HEIGHT * 0.5 + 0.5
rows = lambda v: (np.clip(v.astype(np.float64), -11.0, 11.0) * scale + offset).astype(np.int32)
top, bottom, joined = rows(highest), rows(lowest), rows(last)
top[1:] = np.minimum(top[1:], joined[:-1])
bottom[1:] = np.maximum(bottom[1:], joined[:-1])
print(int(top.sum()), int(bottom.sum()))
