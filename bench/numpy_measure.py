"""What a user would write instead of the measurements: the same statistics, timing and
spectrum with numpy, vectorised, on the samples bench_measure measured, each timed as the
benchmark times ours (best of several runs, in ms), and checked against our results.

Arguments: the 500,000 samples and the 2^20-point tone (float64 files), then our results:
frequency, period, positive and negative width, duty cycle, rise and fall time, rises,
falls; mean, deviation, minimum, maximum of the 500,000 and of the ragged selection of the
hour; the spectrum's peak bin and level."""
import sys
import timeit

import numpy

rate = 50000.0
selection = numpy.fromfile(sys.argv[1])
tone = numpy.fromfile(sys.argv[2])
ours = [float(v) for v in sys.argv[3:]]
points = tone.size


def statistics(x):
    return x.mean(), x.std(ddof=1), x.min(), x.max()


def crossings(x, level, rising, inclusive=False):
    """Sample positions j where x[j - 1] to x[j] crosses the level (the scanner's tests)."""
    a, b = x[:-1], x[1:]
    if rising:
        hit = (a < level) & (b >= level) if inclusive else (a <= level) & (b > level)
    else:
        hit = (a > level) & (b <= level) if inclusive else (a >= level) & (b < level)
    return numpy.flatnonzero(hit) + 1


def at(x, j, level):
    return j - 1 + (level - x[j - 1]) / (x[j] - x[j - 1])


def timing(x):
    """The scanner's state machine vectorised: the hysteresis states, the confirmed
    crossings, their interpolated mid-level positions, the widths and the 10-90 % edges."""
    low_v, high_v = x.min(), x.max()
    span = high_v - low_v
    low, band_low, mid, band_high, high = low_v + span * numpy.array([0.1, 0.45, 0.5, 0.55, 0.9])
    state = numpy.zeros(x.size, numpy.int8)
    state[x > band_high] = 1
    state[x < band_low] = -1
    known = numpy.flatnonzero(state)
    states = state[known]
    change = numpy.flatnonzero(states[1:] != states[:-1]) + 1
    confirm = known[change]
    rising = states[change] == 1
    entered = numpy.r_[known[0], confirm[:-1]]  # where each confirmed half period began
    bounds = numpy.r_[known[0], confirm]
    # After the first, every half period swings to its far level, or nothing is measured.
    lows = numpy.minimum.reduceat(x, bounds)[:-1]
    highs = numpy.maximum.reduceat(x, bounds)[:-1]
    reached = numpy.where(rising, lows <= low, highs >= high)
    if not reached[1:].all():
        return None
    t = numpy.empty(confirm.size)
    for direction in (True, False):
        found = crossings(x, mid, direction)
        c = confirm[rising == direction]
        t[rising == direction] = at(x, found[numpy.searchsorted(found, c, "right") - 1], mid)
    widths = numpy.diff(t)
    positive = widths[~rising[1:]].mean()
    negative = widths[rising[1:]].mean()
    used = t[rising] if rising.sum() >= (~rising).sum() else t[~rising]
    period = (used[-1] - used[0]) / (used.size - 1)
    following = numpy.r_[confirm[1:], x.size]

    def edges(direction, near, far):
        c = confirm[rising == direction]
        ok = reached[rising == direction]
        start = crossings(x, near, direction)
        end = crossings(x, far, direction, inclusive=True)
        s = numpy.searchsorted(start, c, "right") - 1
        e = numpy.searchsorted(end, c, "left")
        ok &= s >= 0
        ok &= start[s] > entered[rising == direction]
        ok &= e < end.size
        e = numpy.minimum(e, end.size - 1)
        ok &= end[e] < following[rising == direction]
        times = at(x, end[e][ok], far) - at(x, start[s][ok], near)
        return times.mean(), times.size

    rise, rises = edges(True, low, high)
    fall, falls = edges(False, high, low)
    return (rate / period, period / rate, positive / rate, negative / rate, positive / period,
            rise / rate, fall / rate, rises, falls)


# The window as ours computes it; numpy has no flat top of its own.
a = [0.21557895, 0.41663158, 0.277263158, 0.083578947, 0.006947368]


def flat_top(n):
    x = 2 * numpy.pi * numpy.arange(n) / n
    return a[0] - a[1] * numpy.cos(x) + a[2] * numpy.cos(2 * x) - a[3] * numpy.cos(3 * x) + a[4] * numpy.cos(4 * x)


window = flat_top(points)
lobe = 5  # the flat top's main lobe, where 0 Hz leaks


def spectrum(w):
    x = numpy.fft.rfft(tone * w)
    power = x.real ** 2 + x.imag ** 2
    power[1:-1] *= 2
    levels = 10 * numpy.log10(power / w.sum() ** 2)
    peak = levels[lobe:].argmax() + lobe
    return peak, levels[peak]


# The hour, as a float32 WAV holds it: numpy has no index, so a selection costs a pass.
hour = numpy.empty(180_000_000, numpy.float32)
for start in range(0, hour.size, 10_000_000):
    at_ = numpy.arange(start, min(start + 10_000_000, hour.size), dtype=numpy.uint64)
    hour[start:start + at_.size] = (5.0 * numpy.sin((at_ % 50_000) * (2 * numpy.pi / 50.0))
                                    + ((at_ * 2654435761) % 1000) * 1e-5)


def hour_statistics():
    part = hour[12_345:179_987_655]
    return (part.mean(dtype=numpy.float64), part.std(dtype=numpy.float64, ddof=1),
            part.min(), part.max())


def best(work, repeat):
    return min(timeit.repeat(work, number=1, repeat=repeat)) * 1000


differences = []


def compare(name, theirs, mine, tolerance):
    for t, m in zip(theirs, mine):
        if not abs(t - m) <= tolerance * max(1.0, abs(m)):
            differences.append(f"{name}: numpy {t!r}, ours {m!r}")


compare("timing", timing(selection), ours[0:9], 1e-9)
compare("statistics of 500000 samples", statistics(selection), ours[9:13], 1e-12)
# float32 samples: the hour's statistics agree to what a float32 holds.
compare("statistics of the hour", hour_statistics(), ours[13:17], 1e-6)
peak, level = spectrum(window)
compare("spectrum peak bin", (peak,), ours[17:18], 0.0)
compare("spectrum peak level", (level,), ours[18:19], 1e-4)

print(f"numpy statistics of a selection of the hour: {best(hour_statistics, 3):.2f} ms")
del hour
for name, work in (("statistics of 500000 samples", lambda: statistics(selection)),
                   ("timing over 500000 samples", lambda: timing(selection)),
                   ("2^20-point spectrum, window kept", lambda: spectrum(window)),
                   ("2^20-point spectrum, window made", lambda: spectrum(flat_top(points)))):
    print(f"numpy {name}: {best(work, 10):.2f} ms")
if differences:
    print("numpy and ours differ:\n  " + "\n  ".join(differences))
else:
    print("numpy's results equal ours")
sys.stdout.flush()
sys.exit(1 if differences else 0)
