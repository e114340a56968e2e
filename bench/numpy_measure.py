"""What a user would write instead of the measurements: the same statistics, frequency and
spectrum with numpy, each timed as the benchmark times ours (best of several runs, in ms)."""
import sys
import timeit

import numpy

rate = 50000.0
t = numpy.arange(500_000) / rate
selection = 5.0 * numpy.sin(2 * numpy.pi * 1000.0 * t) + 0.01 * numpy.random.default_rng(1).standard_normal(t.size)
tone = numpy.sin(2 * numpy.pi * 1234.5 * numpy.arange(1 << 20) / rate)
# scipy's flattop form, written out: numpy has no flat top of its own.
n = numpy.arange(1 << 20)
x = 2 * numpy.pi * n / (1 << 20)
a = [0.21557895, 0.41663158, 0.277263158, 0.083578947, 0.006947368]
flattop = a[0] - a[1] * numpy.cos(x) + a[2] * numpy.cos(2 * x) - a[3] * numpy.cos(3 * x) + a[4] * numpy.cos(4 * x)


def statistics():
    return selection.mean(), selection.std(ddof=1), selection.min(), selection.max()


def frequency():
    low, high = selection.min(), selection.max()
    mid = (low + high) / 2
    above = selection > mid
    rising = numpy.flatnonzero(~above[:-1] & above[1:])
    return rate * (len(rising) - 1) / (rising[-1] - rising[0])


def spectrum():
    levels = numpy.abs(numpy.fft.rfft(tone * flattop)) * numpy.sqrt(2) / flattop.sum()
    return 20 * numpy.log10(levels).max()


# The hour, as a float32 WAV holds it: numpy has no index, so a selection costs a pass.
hour = numpy.empty(180_000_000, numpy.float32)
for start in range(0, hour.size, 10_000_000):
    at = numpy.arange(start, min(start + 10_000_000, hour.size))
    hour[start:start + at.size] = 5.0 * numpy.sin((at % 50_000) * (2 * numpy.pi / 50.0))


def hour_statistics():
    part = hour[12_345:179_987_655]
    return part.mean(dtype=numpy.float64), part.std(dtype=numpy.float64, ddof=1), part.min(), part.max()


best = min(timeit.repeat(hour_statistics, number=1, repeat=3)) * 1000
print(f"numpy statistics of a selection of the hour: {best:.2f} ms")
del hour

for name, work in (("statistics of 500000 samples", statistics),
                   ("frequency over 500000 samples", frequency),
                   ("2^20-point spectrum", spectrum)):
    best = min(timeit.repeat(work, number=1, repeat=10)) * 1000
    print(f"numpy {name}: {best:.2f} ms")
sys.stdout.flush()
