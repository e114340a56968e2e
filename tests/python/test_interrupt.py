"""Ctrl-C, sent to a child Python by the test: it stops a stream, a recording and a
recording into a file as the window's Stop does, and raises Interrupted, a
KeyboardInterrupt, with what was taken."""

import os
import signal
import time

import numpy as np
import pytest

from conftest import frames, run_python, run_tool

# Blocks of half a second: the signal, sent a quarter of a second after the line that follows
# one, lands while the stream waits for the next, however late either process runs, never
# in the loop's own code (where Python raises its plain KeyboardInterrupt).
BLOCK = 25_000

# The child saves what it was given in order, and the Interrupted's samples after them. A
# recording stopped before its first sample (its start may take longer than the wait on a
# loaded machine) gives none: the child records again, printing its line again, and the test
# stops it later.
CHILD = f"""
    import sys, numpy as np, ktv58
    out = sys.argv[1]
    got = []
    with ktv58.Instrument(simulate="counter") as instrument:
        while True:
            try:
                if sys.argv[2] == "stream":
                    for block in instrument.stream("50kHz", {BLOCK}):
                        got.append(block)
                        print("block", flush=True)
                else:
                    print("block", flush=True)
                    instrument.record("50kHz", count=10_000_000)
            except ktv58.Interrupted as stop:
                assert isinstance(stop, KeyboardInterrupt)
                if len(got) + len(stop.samples) == 0:
                    continue
                got.append(stop.samples)
                print(stop, flush=True)
                break
        np.save(out, np.concatenate(got))
        # The instrument is free and records again.
        assert len(instrument.record("50kHz", count=5)) == 5
"""


def interrupt_after_first_line(child, wait=0.25):
    assert child.stdout.readline() == "block\n"
    time.sleep(wait)
    child.send_signal(signal.SIGINT)
    out, err = child.communicate(timeout=30)
    return out, err


@pytest.mark.parametrize("kind", ["stream", "record"])
def test_ctrl_c_stops_and_hands_over_every_sample_taken(counter_curve, tmp_path, kind):
    saved = tmp_path / "got.npy"
    child = run_python(CHILD, str(saved), kind)
    assert child.stdout.readline() == "block\n"
    for wait in [0.25] if kind == "stream" else [0.25, 0.5, 1.0, 2.0, 4.0]:
        time.sleep(wait)
        child.send_signal(signal.SIGINT)
        line = child.stdout.readline()
        if kind == "stream" and line == "block\n":
            line = child.stdout.readline()  # one on its way as the signal came
        if line != "block\n":
            break
    else:
        child.kill()
        pytest.fail("the signal did not stop it, or every recording stopped before a sample")
    out, err = child.communicate(timeout=30)
    assert child.returncode == 0, err
    assert "stopped by Ctrl-C" in line
    got = np.load(saved)
    # From the first frame on, without a gap; a stream's first block and the samples after it.
    assert (BLOCK if kind == "stream" else 0) < len(got) < 10_000_000
    assert np.array_equal(got, frames(counter_curve, 1, len(got)))


def test_an_uncaught_interrupt_still_ends_the_script_as_ctrl_c_does():
    child = run_python("""
        import ktv58
        with ktv58.Instrument(simulate="counter") as instrument:
            print("block", flush=True)
            for block in instrument.stream("1kHz", 100):
                pass
        print("not reached")
    """)
    out, err = interrupt_after_first_line(child)
    # CPython ends by the signal only for KeyboardInterrupt itself; for a subclass it fails.
    # (A signal that a sanitizer holds back may land in the loop's own code instead.)
    if child.returncode == 1:
        assert "ktv58.Interrupted: stream stopped by Ctrl-C" in err
    else:
        assert child.returncode == -signal.SIGINT and "KeyboardInterrupt" in err
    assert "not reached" not in out


def test_ctrl_c_finishes_the_file_and_gives_its_summary(tmp_path):
    path = tmp_path / "r.wav"
    child = run_python("""
        import sys, ktv58
        with ktv58.Instrument(simulate="counter") as instrument:
            try:
                instrument.record_to(sys.argv[1], "1kHz")
            except ktv58.Interrupted as stop:
                print(stop.summary.count, stop.summary.dc_average)
    """, str(path))
    # The signal once the file holds samples: its header first, then the first second's
    # samples with the first sync. Before the file is in place its name may be there empty
    # for a moment (the check that the name can be made) and gone again.
    def size_now():
        try:
            return path.stat().st_size
        except FileNotFoundError:
            return 0

    header = None
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        size = size_now()
        if header is None:
            header = size or None
        elif size > header:
            break
        time.sleep(0.01)
    child.send_signal(signal.SIGINT)
    out, err = child.communicate(timeout=30)
    assert child.returncode == 0, err
    count, dc_average = out.split()
    info = dict(line.split(": ", 1) for line in
                run_tool("info", str(path), check=True).stdout.splitlines())
    assert int(count) == int(info["sample_count"]) >= (size - header) // 4 > 0
    assert f"{float(dc_average):.5f} V" == info["dc_average"]
