"""Reads a WAV file as a user's script would and compares it with the expected samples.

scipy reads RIFF files; Debian's scipy (1.10) has no RF64 yet, so for RF64 numpy reads the
data chunk whose size the ds64 chunk gives. Prints: rate dtype count equal.
"""
import struct
import sys

import numpy
import scipy.io.wavfile


def read_rf64(path):
    data = open(path, "rb").read()
    assert data[:4] == b"RF64" and data[8:12] == b"WAVE"
    at = 12
    while True:
        kind, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        if kind == b"ds64":
            data_size = struct.unpack("<Q", data[at + 16:at + 24])[0]
        elif kind == b"fmt ":
            rate = struct.unpack("<I", data[at + 12:at + 16])[0]
            bits = struct.unpack("<H", data[at + 22:at + 24])[0]
        elif kind == b"data":
            sample = numpy.dtype("<f%d" % (bits // 8))
            return rate, numpy.frombuffer(data, sample, data_size // sample.itemsize, at + 8)
        at += 8 + size + (size & 1)


path, expected_path = sys.argv[1], sys.argv[2]
with open(path, "rb") as f:
    rf64 = f.read(4) == b"RF64"
rate, samples = read_rf64(path) if rf64 else scipy.io.wavfile.read(path)
expected = numpy.fromfile(expected_path, "<f8")
print(rate, samples.dtype, len(samples), numpy.array_equal(samples.astype("f8"), expected))
