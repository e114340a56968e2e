"""open: every recording the window opens, through the same opener: its settings, its
samples mapped without a copy where the file allows, read in any range, converted with the
tool's writers, and refused with ktv58 info's messages."""

import os
import struct
import sys
import threading

import numpy as np
import pytest

import ktv58
from conftest import COUNTER, run_tool


def write_wav(path, samples, rate=50000, channels=1, extra=b""):
    """A mono (or more) IEEE-float WAV as a numpy script writes one: fmt, then data."""
    samples = np.asarray(samples)
    bits = samples.dtype.itemsize * 8
    data = samples.astype(samples.dtype.newbyteorder("<")).tobytes()
    fmt = struct.pack("<HHIIHH", 3, channels, rate, rate * channels * bits // 8,
                      channels * bits // 8, bits)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + extra
    body += b"data" + struct.pack("<I", len(data)) + data
    path.write_bytes(b"RIFF" + struct.pack("<I", len(body)) + body)
    return 12 + 8 + len(fmt) + len(extra) + 8  # where the samples start


def recorded(tmp_path, name, *args):
    path = tmp_path / name
    run_tool("record", *args, "-o", str(path), f"--simulate={COUNTER}", check=True)
    return path


@pytest.mark.parametrize("dtype", [np.float32, np.float64])
def test_a_float_wav_is_mapped_read_only_without_a_copy(tmp_path, dtype):
    values = np.linspace(-10, 10, 5000).astype(dtype)
    path = tmp_path / "numpy.wav"
    offset = write_wav(path, values, rate=44100)
    with ktv58.open(path) as recording:
        samples = recording.samples
        assert samples.dtype == dtype and np.array_equal(samples, values)
        assert not samples.flags.writeable and not samples.flags.owndata
        assert samples.base is not None and recording.samples is samples
        with pytest.raises(ValueError):
            samples[0] = 1.0
        assert (recording.rate, recording.count, recording.clock) == (44100.0, 5000, None)
        assert recording.kind == "wav"
    # The array is the file: a change to it shows, even after the recording was closed.
    with open(path, "r+b") as file:
        file.seek(offset + 7 * samples.itemsize)
        file.write(np.array([1.25], dtype=dtype).tobytes())
    assert samples[7] == 1.25 and samples[6] == values[6]


def test_a_mapped_recording_costs_no_anonymous_memory(tmp_path):
    path = tmp_path / "big.wav"
    write_wav(path, np.arange(10_000_000, dtype=np.float32))  # 40 MB

    def anonymous_kib():
        with open("/proc/self/status") as status:
            return next(int(line.split()[1]) for line in status if line.startswith("RssAnon"))

    before = anonymous_kib()
    with ktv58.open(path) as recording:
        assert float(recording.samples[::4096].sum()) > 0
        total = float(recording.samples.sum(dtype=np.float64))
    assert total == float(np.arange(10_000_000, dtype=np.float64).sum())
    assert anonymous_kib() - before < 8 * 1024


def test_the_tools_recordings_open_with_their_settings(tmp_path, counter_curve):
    path = recorded(tmp_path, "r.zdw", "--clock", "2.5Hz", "--count", "3", "--trigger",
                    "Edge-Off")
    with ktv58.open(str(path)) as recording:
        assert (recording.kind, recording.count, recording.clock, recording.rate) == (
            "zdw", 3, "2.5Hz", 2.5)
        assert (recording.trigger, recording.threshold, recording.note) == ("Edge-Off", 0.0, None)
        stored = np.fromfile(path, dtype="<f8", offset=256)
        assert np.array_equal(recording.samples, stored) and recording.samples.dtype == np.float64
        assert np.array_equal(recording.read(1, 3), stored[1:3])
    wav = recorded(tmp_path, "r.wav", "--clock", "1kHz", "--count", "10", "--serial", "1001")
    with ktv58.open(wav) as recording:
        assert (recording.serial, recording.clock, recording.rate) == ("1001", "1kHz", 1000.0)
        assert recording.start.tzinfo is not None
        assert recording.samples.dtype == np.float32
    edge = recorded(tmp_path, "e.zdw", "--clock", "Edge-On", "--count", "4")
    with ktv58.open(edge) as recording:
        assert (recording.rate, recording.clock, recording.trigger) == (None, "Edge-On", None)


def test_any_range_of_any_kind_is_read_as_float64(tmp_path):
    source = recorded(tmp_path, "r.wav", "--clock", "50kHz", "--count", "70000")
    session = tmp_path / "r.sr"
    run_tool("export", str(source), "-o", str(session), check=True)
    with ktv58.open(source) as wav, ktv58.open(session) as sr:
        assert sr.kind == "sr" and sr.count == wav.count == 70000
        whole = wav.read()
        assert whole.dtype == np.float64 and np.array_equal(whole, wav.samples)
        assert np.array_equal(sr.read(), whole) and np.array_equal(sr.samples, whole)
        for start, stop in [(0, 0), (0, 1), (65535, 65537), (69999, 70000), (70000, 70000)]:
            assert np.array_equal(sr.read(start, stop), whole[start:stop])
            assert np.array_equal(wav.read(start=start, stop=stop), whole[start:stop])
        for start, stop, error in [(-1, 5, ValueError), (5, 4, ValueError),
                                   (0, 70001, ValueError), (1.0, 2, TypeError)]:
            with pytest.raises(error):
                wav.read(start, stop)


def test_a_file_cut_short_while_open_fails_its_reads(tmp_path):
    path = tmp_path / "r.wav"
    write_wav(path, np.zeros(100000, dtype=np.float64))
    with ktv58.open(path) as recording:
        os.truncate(path, 1000)
        with pytest.raises(ktv58.FileError) as failure:
            recording.read(50000, 50010)
    assert failure.value.message == "ファイル読み込みエラーです"
    assert failure.value.path == str(path)


@pytest.mark.parametrize("name, content", [
    ("missing.wav", None),
    ("folder.wav", "folder"),
    ("notes.zdw", b"plain text, not a recording\n" * 20),
    ("stereo.wav", "stereo"),
    ("short.zdw", b"\x01\x00\x00\x00"),
    ("image.zdw", b"\x89PNG\r\n\x1a\n" + bytes(300)),
])
def test_a_bad_file_is_refused_with_the_tools_message(tmp_path, name, content):
    path = tmp_path / name
    if content == "folder":
        path.mkdir()
    elif content == "stereo":
        write_wav(path, np.zeros(20, dtype=np.float32), channels=2)
    elif content is not None:
        path.write_bytes(content)
    with pytest.raises(ktv58.FileError) as failure:
        ktv58.open(path)
    tool = run_tool("info", str(path))
    assert tool.returncode == 1
    assert str(failure.value) + "\n" == tool.stderr
    assert failure.value.path == str(path) and failure.value.status is None


@pytest.mark.parametrize("time, header", [(False, False), (True, False), (True, True)])
def test_to_csv_is_the_tools_export(tmp_path, time, header):
    source = recorded(tmp_path, "r.zdw", "--clock", "10kHz", "--count", "1000")
    with ktv58.open(source) as recording:
        recording.to_csv(tmp_path / "ours.csv", time=time, header=header)
    flags = (["--time"] if time else []) + (["--header"] if header else [])
    run_tool("export", str(source), "-o", str(tmp_path / "tool.csv"), *flags, check=True)
    assert (tmp_path / "ours.csv").read_bytes() == (tmp_path / "tool.csv").read_bytes()


@pytest.mark.parametrize("name", ["out.wav", "out.sr", "out.zdw", "out.csv"])
def test_save_writes_what_the_tools_export_writes(tmp_path, name):
    source = recorded(tmp_path, "r.wav", "--clock", "1kHz", "--count", "5000")
    with ktv58.open(source) as recording:
        recording.save(tmp_path / name)
    run_tool("export", str(source), "-o", str(tmp_path / ("tool-" + name)), check=True)
    if not name.endswith(".csv"):
        with ktv58.open(tmp_path / name) as ours, ktv58.open(tmp_path / ("tool-" + name)) as tool:
            assert np.array_equal(ours.read(), tool.read()) and ours.kind == tool.kind
    if not name.endswith(".sr"):  # a session's archive records when it was written
        assert (tmp_path / name).read_bytes() == (tmp_path / ("tool-" + name)).read_bytes()


def test_save_refuses_what_the_format_cannot_hold(tmp_path):
    path = tmp_path / "numpy.wav"
    write_wav(path, np.zeros(10, dtype=np.float32), rate=44100)
    with ktv58.open(path) as recording:
        with pytest.raises(ValueError, match="44100 samples per second is none of them"):
            recording.save(tmp_path / "out.zdw")
        # As the tool refuses it: no format a name does not say.
        for name in ("out.txt", "out.flac", "out"):
            with pytest.raises(ValueError, match="has none of the formats' extensions"):
                recording.save(tmp_path / name)
        with pytest.raises(ktv58.FileError) as failure:
            recording.save(tmp_path / "no" / "out.wav")
    assert failure.value.message == "ファイルオープンエラーです"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["numpy.wav"]


def test_a_closed_recording_refuses_and_its_arrays_stay(tmp_path):
    path = tmp_path / "r.wav"
    write_wav(path, np.arange(1000, dtype=np.float64))
    recording = ktv58.open(path)
    samples = recording.samples
    recording.close()
    assert recording.closed and samples[999] == 999.0
    for use in [lambda: recording.samples, lambda: recording.read(), lambda: recording.count,
                lambda: recording.save(tmp_path / "x.wav")]:
        with pytest.raises(ValueError, match="closed"):
            use()


def test_closing_from_another_thread_while_one_reads_refuses_what_follows(tmp_path):
    # Each property and read looks at the file or refuses it as closed, never between.
    path = tmp_path / "r.wav"
    write_wav(path, np.arange(1000, dtype=np.float32))
    switch = sys.getswitchinterval()
    sys.setswitchinterval(1e-6)
    try:
        for _ in range(100):
            recording = ktv58.open(path)
            refused = []

            def use():
                while True:
                    try:
                        assert (recording.count, recording.rate) == (1000, 50000.0)
                        assert recording.description and recording.read(998)[1] == 999.0
                    except ValueError as closed:
                        refused.append(str(closed))
                        return

            reader = threading.Thread(target=use)
            reader.start()
            recording.close()
            reader.join()
            assert refused == ["the recording is closed"]
    finally:
        sys.setswitchinterval(switch)


@pytest.mark.parametrize("name", ["r.zdw", "small.wav", "long.wav", "long.sr", "empty.wav"])
def test_the_summary_is_the_one_ktv58_info_gives(tmp_path, name):
    # Beyond a million samples the summary is summed another way; both sides of it here.
    rng = np.random.default_rng(5)
    path = tmp_path / name
    if name == "r.zdw":
        path = recorded(tmp_path, name, "--clock", "50kHz", "--count", "20000")
    elif name == "small.wav":
        write_wav(path, rng.normal(0.3, 2.0, 999_999))
    elif name == "empty.wav":
        write_wav(path, np.zeros(0, dtype=np.float32))
    else:
        write_wav(tmp_path / "long.wav", (rng.normal(-1.7, 0.01, 1_300_001)).astype(np.float32))
        if name == "long.sr":
            run_tool("export", str(tmp_path / "long.wav"), "-o", str(path), check=True)
    with ktv58.open(path) as recording:
        summary = recording.summary()
    info = dict(line.split(": ", 1) for line in
                run_tool("info", str(path), check=True).stdout.splitlines())
    assert summary.count == int(info["sample_count"])
    names = ["dc_average", "ac_rms", "maximum", "minimum", "peak_to_peak"]
    if summary.count == 0:
        assert summary[1:] == (None,) * 5 and {info[n] for n in names} == {"-"}
    else:
        assert [f"{getattr(summary, n):.5f} V" for n in names] == [info[n] for n in names]
