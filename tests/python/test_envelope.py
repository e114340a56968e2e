"""envelope: each column's minimum and maximum by the window's sample-to-column mapping,
from the index, equal to every sample looked at one by one, across the index's blocks."""

import os
import shutil

import numpy as np
import pytest

import ktv58
from conftest import run_tool
from test_open import write_wav

# A block of the finest index level and of the moments.
BLOCK = 256


def columns_of_every_sample(samples, start, stop, columns):
    """The window's mapping, sample by sample: sample i of the view is in column
    int(i * columns / len + 0.5); a column past the last is not drawn."""
    view = samples[start:stop]
    length = len(view)
    low = np.full(columns, np.nan)
    high = np.full(columns, np.nan)
    if length == 0:
        return low, high
    ratio = float(columns) / float(length)
    column = (np.arange(length, dtype=np.float64) * ratio + 0.5).astype(np.int64)
    for k in range(columns):
        values = view[column == k]
        values = values[~np.isnan(values)]
        if len(values):
            low[k], high[k] = values.min(), values.max()
    return low, high


@pytest.fixture(scope="module")
def recording(tmp_path_factory):
    rng = np.random.default_rng(11)
    samples = rng.normal(0.0, 1.0, 300_000)
    # Spikes on both sides of block edges, and NaNs alone and in a run of their own.
    for at, value in [(BLOCK * 40 - 1, 9.0), (BLOCK * 40, -9.0), (65536, 7.5), (65535, -7.5),
                      (299_999, 8.25), (0, -8.25)]:
        samples[at] = value
    samples[1000] = np.nan
    samples[200_000:200_600] = np.nan
    path = tmp_path_factory.mktemp("envelope") / "r.wav"
    write_wav(path, samples)
    with ktv58.open(path) as opened:
        yield opened, samples


@pytest.mark.parametrize("start, stop, columns", [
    (0, 300_000, 1000),          # the whole recording
    (0, 300_000, 737),           # the window's width
    (BLOCK * 39 + 17, BLOCK * 41 + 3, 7),   # a spike pair at a block edge, few columns
    (65000, 66000, 737),         # around a moments block's edge, about a sample a column
    (199_000, 202_000, 100),     # a column of nothing but NaN
    (299_000, 300_000, 1000),    # the last sample
    (5, 25, 100),                # fewer samples than columns: empty ones
    (123, 123, 10),              # no samples
])
def test_the_envelope_is_every_samples_columns(recording, start, stop, columns):
    opened, samples = recording
    low, high = opened.envelope(start, stop, columns)
    want_low, want_high = columns_of_every_sample(samples, start, stop, columns)
    assert low.dtype == high.dtype == np.float64 and low.shape == high.shape == (columns,)
    np.testing.assert_array_equal(low, want_low)
    np.testing.assert_array_equal(high, want_high)


def test_random_views_agree(recording):
    opened, samples = recording
    rng = np.random.default_rng(3)
    for _ in range(40):
        start, stop = sorted(rng.integers(0, len(samples) + 1, 2))
        columns = int(rng.integers(1, 2000))
        got = opened.envelope(int(start), int(stop), columns)
        want = columns_of_every_sample(samples, start, stop, columns)
        np.testing.assert_array_equal(got[0], want[0])
        np.testing.assert_array_equal(got[1], want[1])


def test_a_float32_recording_gives_its_doubles_columns(tmp_path):
    samples = np.sin(np.arange(100_000) / 50.0).astype(np.float32)
    write_wav(tmp_path / "r.wav", samples)
    with ktv58.open(tmp_path / "r.wav") as opened:
        low, high = opened.envelope(0, 100_000, 300)
        assert low.dtype == np.float64
        want = columns_of_every_sample(samples.astype(np.float64), 0, 100_000, 300)
        np.testing.assert_array_equal(low, want[0])
        np.testing.assert_array_equal(high, want[1])


@pytest.mark.parametrize("args, error", [
    ((0, 10, 0), ValueError), ((0, 10, 2 ** 25), ValueError), ((-1, 10, 5), ValueError),
    ((10, 5, 5), ValueError), ((0, 300_001, 5), ValueError), ((0, 10, 2.0), TypeError),
])
def test_bad_views_are_refused(recording, args, error):
    with pytest.raises(error):
        recording[0].envelope(*args)


def test_a_long_recordings_index_is_the_one_the_window_keeps(tmp_path, index_cache):
    # Past a million samples the index is the window's: taken from its cache, else built and
    # kept there, where ktv58 render (and the window) find it.
    n = 1_300_000
    samples = (np.sin(np.arange(n) / 3000.0) * 4.0).astype(np.float32)
    path = tmp_path / "long.wav"
    offset = write_wav(path, samples)
    shutil.rmtree(index_cache, ignore_errors=True)
    columns = 100
    with ktv58.open(path) as recording:
        first = recording.envelope(0, n, columns)
    want = columns_of_every_sample(samples.astype(np.float64), 0, n, columns)
    np.testing.assert_array_equal(first, want)
    entries = os.listdir(index_cache)
    assert len(entries) == 1
    entry = index_cache / entries[0]
    # A store renames a new file over the entry; a use only marks its time.
    stored = entry.stat().st_ino
    run_tool("render", str(path), "-o", str(tmp_path / "long.png"), check=True)
    assert os.listdir(index_cache) == entries and entry.stat().st_ino == stored

    # A change that the entry's key cannot see (same file, size and time) shows which index
    # is used: a spike inside one of the index's blocks, well inside column 50.
    spike = 645_200
    block = spike // BLOCK * BLOCK
    assert int((block * columns / n) + 0.5) == int(((block + BLOCK) * columns / n) + 0.5) == 50
    status = path.stat()
    with open(path, "r+b") as file:
        file.seek(offset + 4 * spike)
        file.write(np.array([100.0], dtype="<f4").tobytes())
    os.utime(path, ns=(status.st_atime_ns, status.st_mtime_ns))
    with ktv58.open(path) as recording:
        low, high = recording.envelope(0, n, columns)
        assert high[50] == first[1][50] < 100.0 and recording.summary().maximum < 100.0
    # Without the entry the index is built from the samples as they are now, and kept.
    shutil.rmtree(index_cache)
    with ktv58.open(path) as recording:
        low, high = recording.envelope(0, n, columns)
        assert high[50] == 100.0 and recording.summary().maximum == 100.0
    assert len(os.listdir(index_cache)) == 1
