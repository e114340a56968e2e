"""Reads a WAV or RF64 file as a user's numpy script would: the sample format and rate from
the "fmt " chunk, the data chunk's size from its header (or, in RF64, from the ds64 chunk),
and the samples with numpy.frombuffer. Compares them with the expected samples.
Prints: rate dtype count equal.
"""
import struct
import sys

import numpy


def read_wav(path):
    data = open(path, "rb").read()
    assert data[:4] in (b"RIFF", b"RF64") and data[8:12] == b"WAVE", data[:12]
    at = 12
    ds64_data_size = None
    while at + 8 <= len(data):
        kind, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        if kind == b"ds64":
            ds64_data_size = struct.unpack("<Q", data[at + 16:at + 24])[0]
        elif kind == b"fmt ":
            tag, channels, rate = struct.unpack("<HHI", data[at + 8:at + 16])
            bits = struct.unpack("<H", data[at + 22:at + 24])[0]
            assert tag == 3 and channels == 1, (tag, channels)
        elif kind == b"data":
            if size == 0xFFFFFFFF and data[:4] == b"RF64":
                size = ds64_data_size
            sample = numpy.dtype("<f%d" % (bits // 8))
            return rate, numpy.frombuffer(data, sample, size // sample.itemsize, at + 8)
        at += 8 + size + (size & 1)
    raise ValueError("no data chunk")


rate, samples = read_wav(sys.argv[1])
expected = numpy.fromfile(sys.argv[2], "<f8")
print(rate, samples.dtype, len(samples), numpy.array_equal(samples.astype("f8"), expected))
