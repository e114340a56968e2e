"""An hour (or any length) at 50 kHz as a float32 WAV, as a numpy script writes one: a 50 Hz
sine of 5 V with noise and a spike a second, in minutes of samples so that the memory stays
small; RF64 once the samples pass 4 GiB. Usage: long_wav.py OUT.wav SECONDS"""
import struct
import sys

import numpy as np

RATE = 50_000
path, seconds = sys.argv[1], int(sys.argv[2])
count = seconds * RATE
data_bytes = count * 4
fmt = struct.pack("<HHIIHH", 3, 1, RATE, RATE * 4, 4, 32)
rng = np.random.default_rng(58)
with open(path, "wb") as out:
    if data_bytes + 36 < 2**32:
        out.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + data_bytes) + b"WAVE")
        out.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        out.write(b"data" + struct.pack("<I", data_bytes))
    else:
        ds64 = struct.pack("<QQQI", 4 + 8 + 28 + 8 + len(fmt) + 8 + data_bytes, data_bytes, count, 0)
        out.write(b"RF64" + struct.pack("<I", 0xFFFFFFFF) + b"WAVE")
        out.write(b"ds64" + struct.pack("<I", len(ds64)) + ds64)
        out.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        out.write(b"data" + struct.pack("<I", 0xFFFFFFFF))
    minute = RATE * 60
    phase = np.arange(minute) * (2 * np.pi * 50 / RATE)
    for first in range(0, count, minute):
        n = min(minute, count - first)
        piece = 5.0 * np.sin(phase[:n]) + rng.normal(0.0, 0.02, n)
        piece[RATE // 200 :: RATE] += 3.0
        out.write(piece.astype("<f4").tobytes())
