"""Reads `ktv58 spectrum -o OUT.csv` with numpy and takes the same spectrum with
numpy.fft.rfft from the raw samples: segments of POINTS starting every half segment, one more
ending at the last sample, powers averaged, scaled to dBV rms. Prints the bins and segments
compared and whether every bin is within 0.01 dB of numpy's.

Arguments: RAW.f32 CSV WINDOW (rectangular or hann) POINTS."""
import sys

import numpy

raw, csv, window, points = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
x = numpy.fromfile(raw, numpy.float32).astype(numpy.float64)
length = min(points, x.size)
# numpy's periodic Hann: the symmetric one of length + 1 without its last point.
w = numpy.ones(length) if window == "rectangular" else numpy.hanning(length + 1)[:-1]
starts = list(range(0, x.size - length + 1, max(1, length // 2)))
if starts[-1] + length < x.size:
    starts.append(x.size - length)
n = 1 << (max(length, 16) - 1).bit_length()
power = numpy.zeros(n // 2 + 1)
for s in starts:
    spectrum = numpy.fft.rfft(x[s:s + length] * w, n)
    power += spectrum.real ** 2 + spectrum.imag ** 2
power[1:-1] *= 2
levels = 10 * numpy.log10(power / len(starts) / w.sum() ** 2)

table = numpy.genfromtxt(csv, delimiter=",", names=True)
ours = table["level_dbv"]
if ours.size != levels.size:
    sys.exit(f"{ours.size} bins, numpy has {levels.size}")
if not numpy.allclose(table["frequency_hz"], numpy.arange(levels.size) * 50000.0 / n, rtol=1e-12):
    sys.exit("the frequencies are not the bins'")
worst = numpy.abs(ours - levels).max()
# Our transform is single precision: a few thousandths of a dB for bins 60 dB below the peak.
verdict = "within 0.01 dB" if worst <= 0.01 else f"{worst:.4f} dB apart"
print(f"{levels.size} bins, {len(starts)} segments, {verdict}")
