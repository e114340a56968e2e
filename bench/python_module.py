#!/usr/bin/env python3
"""The Python module's speed and memory, each beside what a script does without it, in one
run: a 50 kHz stream consumed by a Python loop (goal: at most 3 % of a core beyond the
loop's own work, no loss) beside `ktv58 record -o -` parsed by numpy.loadtxt; record of
1,000,000 samples (goal: back within 50 ms of the last sample); an hour's float32 WAV
(720 MB) through open().samples (goal: no copy) beside numpy.fromfile, and its envelope at
1,000 columns with a warm index (goal: at most 5 ms), and again from a second open whose
index comes from the cache the first kept.

    PYTHONPATH=build/python python3 bench/python_module.py build [SECONDS]
"""

import os
import resource
import struct
import subprocess
import sys
import tempfile
import time

import numpy as np

import ktv58

build = sys.argv[1] if len(sys.argv) > 1 else "build"
seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 60.0
tool = os.path.join(build, "bin", "ktv58")
RATE = 50000
BLOCK = 1000


def anonymous_kib():
    with open("/proc/self/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith("RssAnon"))


def loop_work(block, state):
    """The loop's own work: a running mean."""
    state[0] += float(block.sum())
    state[1] += len(block)


def stream_figures():
    state = [0.0, 0]
    with ktv58.Instrument(simulate="counter") as instrument:
        wall, cpu = time.monotonic(), time.process_time()
        with instrument.stream("50kHz", BLOCK) as stream:
            for block in stream:
                loop_work(block, state)
                if state[1] >= seconds * RATE:
                    break
        wall, cpu = time.monotonic() - wall, time.process_time() - cpu
    # The same work on blocks already in memory: what the loop costs by itself.
    blocks = [np.random.default_rng(1).normal(size=BLOCK) for _ in range(100)]
    own = time.process_time()
    for i in range(state[1] // BLOCK):
        loop_work(blocks[i % 100], [0.0, 0])
    own = time.process_time() - own
    return state[1], wall, cpu, own


def loadtxt_figures():
    """ktv58 record -o - at the real pace, its CSV parsed by numpy.loadtxt as it comes."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = time.process_time()
    wall = time.monotonic()
    record = subprocess.Popen([tool, "record", "--clock", "50kHz", "--duration", f"{seconds}s",
                               "-o", "-", "--simulate=counter"], stdout=subprocess.PIPE)
    count = 0
    lines = []
    for line in record.stdout:
        lines.append(line)
        if len(lines) == BLOCK:
            count += len(np.loadtxt(lines, delimiter=","))
            lines = []
    if lines:
        count += len(np.atleast_1d(np.loadtxt(lines, delimiter=",")))
    record.wait()
    wall = time.monotonic() - wall
    cpu = time.process_time() - cpu
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    tool_cpu = (after.ru_utime + after.ru_stime) - (before.ru_utime + before.ru_stime)
    return count, wall, cpu, tool_cpu


def record_figures():
    with ktv58.Instrument(simulate="counter") as instrument:
        start = time.monotonic()
        instrument.record("50kHz", count=1)
        first = time.monotonic() - start
        start = time.monotonic()
        volts = instrument.record("50kHz", count=1_000_000)
        whole = time.monotonic() - start
    assert len(volts) == 1_000_000
    # The last sample comes (count - 1) frames after the first, which came `first` after
    # the call (the start of the stream): what is left is the wait after the last sample.
    return whole, first, whole - first - (1_000_000 - 1) / RATE


def hour_figures(folder):
    path = os.path.join(folder, "hour.wav")
    count = 3600 * RATE
    data_bytes = count * 4
    fmt = struct.pack("<HHIIHH", 3, 1, RATE, RATE * 4, 4, 32)
    with open(path, "wb") as out:
        out.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + data_bytes) + b"WAVE")
        out.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        out.write(b"data" + struct.pack("<I", data_bytes))
        piece = np.sin(np.arange(RATE * 60) * (2 * np.pi * 50 / RATE)).astype("<f4")
        for _ in range(60):
            out.write(piece.tobytes())
    figures = {}
    before = anonymous_kib()
    start = time.monotonic()
    with ktv58.open(path) as recording:
        samples = recording.samples
        total = float(samples.sum(dtype=np.float64))
        figures["open"] = (time.monotonic() - start, anonymous_kib() - before)
        start = time.monotonic()
        summary = recording.summary()
        figures["summary"] = (time.monotonic() - start, summary.count)
        # The summary built the index; the first envelope uses it warm.
        runs = []
        for _ in range(20):
            start = time.perf_counter()
            recording.envelope(0, count, 1000)
            runs.append(time.perf_counter() - start)
        figures["envelope"] = sorted(runs)[len(runs) // 2]
    # The next open finds the index in the cache the first one kept.
    start = time.monotonic()
    with ktv58.open(path) as recording:
        recording.envelope(0, count, 1000)
        figures["cached"] = time.monotonic() - start
    del samples
    before = anonymous_kib()
    start = time.monotonic()
    read = np.fromfile(path, dtype="<f4", offset=44)
    numpy_total = float(read.sum(dtype=np.float64))
    figures["fromfile"] = (time.monotonic() - start, anonymous_kib() - before)
    assert total == numpy_total
    del read
    os.unlink(path)
    return figures


base = "/dev/shm" if os.access("/dev/shm", os.W_OK) else tempfile.gettempdir()
with tempfile.TemporaryDirectory(dir=base) as folder:
    # The hour's index is kept in a cache of the run's own, not the user's.
    os.environ["XDG_CACHE_HOME"] = os.path.join(folder, "cache")
    hour = hour_figures(folder)
count, wall, cpu, own = stream_figures()
beyond = (cpu - own) / wall * 100
print(f"stream 50 kHz, {count} samples in {wall:.1f} s, no loss: process {cpu / wall * 100:5.2f} % "
      f"of a core, the loop's own work {own / wall * 100:5.2f} %, beyond it {beyond:5.2f} % "
      f"(goal <= 3 %)")
count, wall, cpu, tool_cpu = loadtxt_figures()
print(f"ktv58 record -o - | numpy.loadtxt, {count} samples in {wall:.1f} s: parser "
      f"{cpu / wall * 100:5.1f} % of a core, the tool {tool_cpu / wall * 100:5.1f} %")
whole, first, after = record_figures()
print(f"record(count=1_000_000): {whole:.3f} s, the stream's start {first * 1e3:.1f} ms, back "
      f"{after * 1e3:.1f} ms after the last sample (goal <= 50 ms)")
seconds_open, grown = hour["open"]
print(f"open(hour).samples, 720 MB float32 WAV, summed: {seconds_open:.2f} s, anonymous "
      f"memory +{grown / 1024:.1f} MiB (goal: no copy); summary(), indexing it first, "
      f"{hour['summary'][0]:.2f} s")
seconds_numpy, grown = hour["fromfile"]
print(f"envelope of the whole hour at 1,000 columns, warm index: median "
      f"{hour['envelope'] * 1e3:.2f} ms (goal <= 5 ms); open and first envelope again, the "
      f"index from the cache: {hour['cached'] * 1e3:.1f} ms")
print(f"numpy.fromfile of the same hour, summed: {seconds_numpy:.2f} s, anonymous memory "
      f"+{grown / 1024:.1f} MiB")
