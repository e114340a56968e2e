"""record_to: the tool's long recording, the same file the tool writes, the summary ktv58
info gives, and the tool's messages when the file or the link fails."""

import os

import numpy as np
import pytest

import ktv58
from conftest import COUNTER, frames, run_tool


def info(path):
    """What ktv58 info says of a file."""
    lines = run_tool("info", str(path), check=True).stdout.splitlines()
    return dict(line.split(": ", 1) for line in lines)


def summary_texts(summary):
    return [f"{v:.5f} V" for v in summary[1:]]


@pytest.fixture
def counter():
    with ktv58.Instrument(simulate=COUNTER) as instrument:
        yield instrument


@pytest.mark.parametrize("name, args", [
    ("r.zdw", {"count": 3000}),
    ("r.wav", {"count": 3000}),
    ("r.wav", {"duration": "3s"}),
    ("r.wav", {"duration": 3}),
])
def test_the_file_and_its_summary_are_the_tools(counter, tmp_path, name, args):
    path = tmp_path / name
    summary = counter.record_to(path, "1kHz", **args)
    theirs = tmp_path / ("tool" + name)
    length = ["--count", "3000"] if "count" in args else ["--duration", "3s"]
    run_tool("record", "--clock", "1kHz", *length, "-o", str(theirs), f"--simulate={COUNTER}",
             check=True)
    ours, tools = info(path), info(theirs)
    # Two recordings made one after the other may start in different seconds.
    assert ("start_time" in ours) == ("start_time" in tools)
    ours.pop("start_time", None)
    tools.pop("start_time", None)
    assert ours == tools and ours["sample_count"] == "3000" == str(summary.count)
    assert summary_texts(summary) == [ours[k] for k in
                                      ("dc_average", "ac_rms", "maximum", "minimum",
                                       "peak_to_peak")]
    assert isinstance(summary, ktv58.Summary)


def test_a_csv_holds_the_window_export_of_every_sample(counter, counter_curve, tmp_path):
    path = tmp_path / "r.csv"
    summary = counter.record_to(str(path).encode(), "50kHz", count=20)
    text = path.read_bytes()
    expected = "".join(f"{v:.5f}\r\n" for v in frames(counter_curve, 1, 20)).encode()
    assert text == expected
    assert summary.count == 20 and summary.maximum == frames(counter_curve, 20, 1)[0]


def test_an_edge_clock_duration_bounds_its_frames(counter, tmp_path):
    # 1 ms is 50 frames from the trigger frame (frame 1): the rising edges at 3, 5, ... 49.
    summary = counter.record_to(tmp_path / "r.csv", "Edge-On", duration="1ms")
    run_tool("record", "--clock", "Edge-On", "--duration", "1ms", "-o", str(tmp_path / "t.csv"),
             f"--simulate={COUNTER}", check=True)
    text = (tmp_path / "r.csv").read_bytes()
    assert text == (tmp_path / "t.csv").read_bytes()
    assert summary.count == 24 == len(text.splitlines())


def test_a_failed_link_finishes_the_file_with_what_it_kept(tmp_path):
    path = tmp_path / "r.zdw"
    setup = f"{COUNTER},unplug=12000"
    with ktv58.Instrument(simulate=setup) as instrument:
        with pytest.raises(ktv58.LinkError) as failure:
            instrument.record_to(path, "50kHz", count=100000)
    tool = run_tool("record", "--clock", "50kHz", "--count", "100000", "-o",
                    str(tmp_path / "t.zdw"), f"--simulate={setup}")
    assert str(failure.value) + "\n" == tool.stderr
    assert failure.value.samples is None and failure.value.status == 4
    assert f"; {info(path)['sample_count']} of 100000" in failure.value.cause


def test_a_file_that_cannot_be_written_fails_before_the_recording(counter, tmp_path):
    folder = tmp_path / "no"
    path = folder / "r.wav"
    with pytest.raises(ktv58.FileError) as failure:
        counter.record_to(path, "1kHz", count=10)
    tool = run_tool("record", "--clock", "1kHz", "--count", "10", "-o", str(path),
                    f"--simulate={COUNTER}")
    assert str(failure.value) + "\n" == tool.stderr
    assert failure.value.message == "ファイルオープンエラーです"
    assert failure.value.errno == 2 and failure.value.path == str(path)
    assert failure.value.status is None
    assert not folder.exists()


def test_a_full_disk_is_a_write_error(tmp_path):
    # A child with a file-size limit, as on a full disk; the tool's record meets the same.
    from conftest import run_python
    child = run_python("""
        import resource, signal, sys, ktv58
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (65536, 65536))
        with ktv58.Instrument(simulate="counter,pace=max") as instrument:
            try:
                instrument.record_to(sys.argv[1], "50kHz", count=1000000)
            except ktv58.FileError as failure:
                print(failure.message, failure.errno)
    """, str(tmp_path / "r.wav"))
    out, err = child.communicate(timeout=60)
    assert child.returncode == 0, err
    assert out.split() == ["ファイル書き込みエラーです", "27"]
