"""Reads an integer PCM WAV as users' audio scripts do, with Python's wave module and with
soundfile, turns the samples back into volts by the full scale (volts = code x full scale /
2^(bits - 1)), and compares them with the reference volts (little-endian doubles).
Prints one line per reader: name frames rate width worst, the worst difference from the
reference in quantisation steps.
Usage: read_pcm.py FILE.wav REFERENCE.f64 FULL_SCALE
"""
import sys
import wave

import numpy
import soundfile


def main():
    path, reference_path, full_scale = sys.argv[1], sys.argv[2], float(sys.argv[3])
    reference = numpy.fromfile(reference_path, "<f8")
    with wave.open(path, "rb") as w:
        width, rate, frames = w.getsampwidth(), w.getframerate(), w.getnframes()
        data = numpy.frombuffer(w.readframes(frames), numpy.uint8)
    step = full_scale / 2.0 ** (8 * width - 1)
    if width == 3:
        triples = data.reshape(-1, 3).astype(numpy.int32)
        codes = triples[:, 0] | (triples[:, 1] << 8) | (triples[:, 2] << 16)
        codes = numpy.where(codes >= 1 << 23, codes - (1 << 24), codes)
    else:
        codes = data.view("<i2").astype(numpy.int32)
    worst = numpy.max(numpy.abs(codes * step - reference)) / step
    print("wave %d %d %d %.3f" % (frames, rate, width, worst))
    samples, rate = soundfile.read(path, dtype="float64")
    worst = numpy.max(numpy.abs(samples * full_scale - reference)) / step
    print("soundfile %d %d %d %.3f" % (len(samples), rate, width, worst))


main()
