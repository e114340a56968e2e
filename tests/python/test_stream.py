"""stream: blocks that follow each other without a gap until the script stops, and a loss
raised after the blocks taken before it, never dropped."""

import time

import numpy as np
import pytest

import ktv58
from conftest import COUNTER, frames


def taken(stream, blocks):
    return [next(stream) for _ in range(blocks)]


@pytest.mark.parametrize("clock, divider, block", [
    ("50kHz", 1, 1000), ("1kHz", 50, 7), ("10Hz", 5000, 1), ("50kHz", 1, 100000)])
def test_blocks_follow_each_other_without_a_gap(counter_curve, clock, divider, block):
    with ktv58.Instrument(simulate=COUNTER) as instrument:
        with instrument.stream(clock, block) as stream:
            blocks = taken(stream, 5)
            assert stream.block == block and stream.delivered == 5 * block
        assert stream.closed
        with pytest.raises(StopIteration):
            next(stream)
        # The instrument is free again once the stream is closed.
        assert len(instrument.record("50kHz", count=2)) == 2
    assert all(b.dtype == np.float64 and b.shape == (block,) for b in blocks)
    assert np.array_equal(np.concatenate(blocks), frames(counter_curve, 1, 5 * block, divider))


def test_a_trigger_starts_the_stream(counter_curve):
    threshold = float(frames(counter_curve, 500, 1)[0])
    with ktv58.Instrument(simulate=COUNTER) as instrument:
        with instrument.stream("50kHz", 10, trigger="Level-H", threshold=threshold) as stream:
            assert np.array_equal(next(stream), frames(counter_curve, 501, 10))


@pytest.mark.parametrize("fault", ["unplug=12000", "stall=12000"])
def test_a_failed_link_comes_after_every_block_taken_before_it(counter_curve, fault):
    with ktv58.Instrument(simulate=f"{COUNTER},{fault}") as instrument:
        stream = instrument.stream("50kHz", 1000)
        blocks = []
        with pytest.raises(ktv58.LinkError) as failure:
            for block in stream:
                blocks.append(block)
        assert stream.closed
    rest = failure.value.samples
    got = np.concatenate(blocks + [rest])
    assert len(rest) < 1000 and 5000 < len(got) <= 12000
    assert np.array_equal(got, frames(counter_curve, 1, len(got)))
    assert failure.value.cause.endswith(f"; {len(got)} samples were kept")
    assert failure.value.status in (4, 21)


def test_a_loop_too_slow_for_the_buffer_is_a_loss_not_a_gap(counter_curve):
    # At the real pace the instrument cannot wait: 0.05 s of buffer, a loop that sleeps 0.2 s.
    with ktv58.Instrument(simulate="counter") as instrument:
        stream = instrument.stream("50kHz", 500, buffer=0.05)
        blocks = [next(stream)]
        time.sleep(0.2)
        with pytest.raises(ktv58.LinkError) as failure:
            for block in stream:
                blocks.append(block)
    got = np.concatenate(blocks + [failure.value.samples])
    # Everything up to the loss, then nothing: the first block, and the queue's 2500 samples
    # (4096, a power of two) that came after it.
    assert len(got) == 500 + 4096
    assert np.array_equal(got, frames(counter_curve, 1, len(got)))
    assert failure.value.status == 21
    assert failure.value.message == "通信エラーが発生しました"
    assert "queue of 4096 samples filled; 4596 samples were kept" in failure.value.cause


def test_a_simulation_at_full_pace_waits_for_a_slow_loop(counter_curve):
    with ktv58.Instrument(simulate=COUNTER) as instrument:
        with instrument.stream("50kHz", 500, buffer=0.01) as stream:
            first = next(stream)
            time.sleep(0.1)
            blocks = [first] + taken(stream, 10)
    assert np.array_equal(np.concatenate(blocks), frames(counter_curve, 1, 5500))


def test_closing_the_instrument_ends_its_stream():
    instrument = ktv58.Instrument(simulate="counter")
    stream = instrument.stream("1kHz", 10)
    next(stream)
    instrument.close()
    # What was taken before the close is still handed out, in whole blocks.
    assert all(len(block) == 10 for block in stream)
    assert stream.closed
    with pytest.raises(StopIteration):
        next(stream)
