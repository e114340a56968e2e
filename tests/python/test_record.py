"""record: the samples of every clock at the frames it names, triggers, a link that fails
keeping what it took, and the GIL free while it waits."""

import threading
import time

import numpy as np
import pytest

import ktv58
from conftest import CLOCKS, COUNTER, DIVIDERS, frames, run_tool


@pytest.fixture
def counter():
    with ktv58.Instrument(simulate=COUNTER) as instrument:
        yield instrument


@pytest.mark.parametrize("clock, divider", zip(CLOCKS, DIVIDERS))
def test_every_clock_keeps_every_nth_frame_from_the_first(counter, counter_curve, clock, divider):
    # Without a trigger the first frame after the priming frame is sample 0.
    volts = counter.record(clock, count=7)
    assert volts.dtype == np.float64 and volts.shape == (7,)
    assert np.array_equal(volts, frames(counter_curve, 1, 7, divider))


@pytest.mark.parametrize("clock, first", [("Edge-On", 3), ("Edge-Off", 2)])
def test_an_edge_clock_takes_the_frame_at_each_edge(counter, counter_curve, clock, first):
    # The counter's flag is the frame's lowest bit; the trigger frame (frame 1) is not kept.
    assert np.array_equal(counter.record(clock, count=5), frames(counter_curve, first, 5, 2))


def test_the_samples_are_those_the_tool_records(counter, tmp_path):
    path = tmp_path / "r.zdw"
    run_tool("record", "--clock", "10kHz", "--count", "5000", "-o", str(path),
             f"--simulate={COUNTER}", check=True)
    stored = np.fromfile(path, dtype="<f8", offset=256)
    assert np.array_equal(counter.record("10kHz", count=5000), stored)


@pytest.mark.parametrize("trigger, frame", [
    # The threshold is frame 1000's volts: a level must be above (or below) it, a slope
    # must cross it; an edge trigger fires on the flag's change.
    ("Level-H", 1001),
    ("Slope-Rising", 1001),
    ("Edge-On", 1),
    ("Edge-Off", 2),
])
def test_a_trigger_starts_the_recording_at_its_frame(counter, counter_curve, trigger, frame):
    threshold = None
    if trigger.startswith(("Level", "Slope")):
        threshold = float(frames(counter_curve, 1000, 1)[0])
    volts = counter.record("1kHz", count=4, trigger=trigger, threshold=threshold)
    assert np.array_equal(volts, frames(counter_curve, frame, 4, 50))


def test_a_falling_trigger_waits_for_the_counter_to_wrap(counter, counter_curve):
    # The counter falls once, where its code wraps from 2^22 - 1 to 0.
    threshold = float(frames(counter_curve, 100, 1)[0])
    volts = counter.record("50kHz", count=3, trigger="Level-L", threshold=threshold)
    assert np.array_equal(volts, frames(counter_curve, 1, 3))
    volts = counter.record("50kHz", count=3, trigger="Slope-Falling", threshold=threshold)
    assert np.array_equal(volts, frames(counter_curve, 1 << 22, 3))


@pytest.mark.parametrize("fault", ["unplug=12000", "stall=12000", "short=12000"])
def test_a_failed_link_raises_with_the_samples_it_took(counter_curve, tmp_path, fault):
    setup = f"{COUNTER},{fault}"
    with ktv58.Instrument(simulate=setup) as instrument:
        with pytest.raises(ktv58.LinkError) as failure:
            instrument.record("50kHz", count=100000)
    kept = failure.value.samples
    assert 5000 < len(kept) <= 12000
    assert np.array_equal(kept, frames(counter_curve, 1, len(kept)))
    # The same two lines as the tool's, counting the same samples.
    tool = run_tool("record", "--clock", "50kHz", "--count", "100000", "-o",
                    str(tmp_path / "r.zdw"), f"--simulate={setup}")
    assert tool.returncode == 1
    assert str(failure.value) + "\n" == tool.stderr
    assert f"; {len(kept)} of 100000 samples were kept" in failure.value.cause
    assert failure.value.status == {"unplug": 4}.get(fault.split("=")[0], 21)
    assert isinstance(failure.value, ktv58.DeviceError)


def test_a_link_that_fails_before_any_sample_keeps_none():
    with ktv58.Instrument(simulate=f"{COUNTER},unplug=10") as instrument:
        with pytest.raises(ktv58.LinkError) as failure:
            instrument.record("50kHz", count=10)
    assert len(failure.value.samples) == 0
    assert failure.value.cause.endswith("no samples were kept")


def test_waiting_for_the_instrument_leaves_the_gil_to_other_threads():
    # At the real pace 0.3 s of samples take 0.3 s, all of it spent waiting. Another thread
    # notes the longest time it could not run meanwhile: with the GIL held, all of it.
    with ktv58.Instrument(simulate="counter") as instrument:
        longest = 0.0
        recording = threading.Event()
        done = threading.Event()

        def run_beside():
            nonlocal longest
            last = time.monotonic()
            while not done.is_set():
                now = time.monotonic()
                if recording.is_set():
                    longest = max(longest, now - last)
                last = now

        other = threading.Thread(target=run_beside)
        other.start()
        recording.set()
        started = time.monotonic()
        volts = instrument.record("50kHz", count=15000)
        waited = time.monotonic() - started
        recording.clear()
        done.set()
        other.join()
    assert len(volts) == 15000 and waited >= 0.25
    assert longest < 0.1


def test_one_recording_at_a_time():
    with ktv58.Instrument(simulate="counter") as instrument:
        stream = instrument.stream("1kHz")
        with pytest.raises(RuntimeError, match="busy"):
            instrument.record("50kHz", count=1)
        with pytest.raises(RuntimeError, match="busy"):
            instrument.stream("50kHz")
        stream.close()
        assert len(instrument.record("50kHz", count=3)) == 3
