"""Bad arguments are refused before the instrument starts, by the tool's rules: TypeError
for a value of the wrong kind, ValueError for one outside the rules, naming the argument."""

import datetime

import numpy as np
import pytest

import ktv58
from conftest import COUNTER, run_tool


@pytest.fixture(scope="module")
def instrument():
    with ktv58.Instrument(simulate=COUNTER) as opened:
        yield opened


RECORD = [
    ({"clock": "3kHz", "count": 1}, ValueError, "clock '3kHz' is none of 50kHz, 25kHz"),
    ({"clock": "50 kHz", "count": 1}, ValueError, r"clock '50 kHz' .* Edge-Off \(any letter case\)"),
    ({"clock": 50000, "count": 1}, TypeError, "clock must be a clock name"),
    ({"count": 0}, ValueError, "count must be at least 1, not 0"),
    ({"count": -3}, ValueError, "count must be at least 1, not -3"),
    ({"count": 2 ** 63}, ValueError, "count 9223372036854775808 is more than"),
    ({"count": 1.5}, TypeError, "count must be a whole number, not float"),
    ({"count": True}, TypeError, "count must be a whole number, not bool"),
    ({"count": "10"}, TypeError, "count must be a whole number, not str"),
    ({"count": 1, "trigger": "Level-X"}, ValueError, "trigger 'Level-X' is none of Level-H"),
    ({"count": 1, "trigger": "level-h"}, ValueError, "trigger Level-H needs a threshold"),
    ({"count": 1, "trigger": "EDGE-ON", "threshold": 1.0}, ValueError,
     "trigger Edge-On takes no threshold"),
    ({"count": 1, "trigger": 1}, TypeError, "trigger must be a trigger name"),
    ({"count": 1, "trigger": "Level-H"}, ValueError, "trigger Level-H needs a threshold"),
    ({"count": 1, "trigger": "Slope-Falling"}, ValueError, "Slope-Falling needs a threshold"),
    ({"count": 1, "threshold": 1.0}, ValueError, "a threshold needs a level or slope trigger"),
    ({"count": 1, "trigger": "Edge-On", "threshold": 1.0}, ValueError,
     "trigger Edge-On takes no threshold"),
    ({"count": 1, "trigger": "Level-H", "threshold": "1.5"}, TypeError,
     "threshold must be a number of volts, not str"),
    ({"count": 1, "trigger": "Level-H", "threshold": float("nan")}, ValueError,
     "threshold must be a finite number of volts, not nan"),
    ({"count": 1, "trigger": "Level-L", "threshold": float("inf")}, ValueError, "not inf"),
    ({"clock": "Edge-Off", "count": 1, "trigger": "Edge-On"}, ValueError,
     "with an edge clock the flag is the clock"),
]


@pytest.mark.parametrize("kwargs, error, text", RECORD)
def test_record_refuses(instrument, kwargs, error, text):
    with pytest.raises(error, match=text):
        instrument.record(**kwargs)
    # Nothing was started: the instrument records at once.
    assert len(instrument.record(count=1)) == 1
    # Nothing was started: the instrument records at once.
    assert len(instrument.record(count=1)) == 1


def test_names_in_any_letter_case_are_the_lists_as_the_tool_reads_them(instrument, tmp_path):
    threshold = float(instrument.record("10kHz", count=1)[0])
    ours = instrument.record("10khz", count=5, trigger="level-h", threshold=threshold)
    assert np.array_equal(ours, instrument.record("10kHz", count=5, trigger="Level-H",
                                                  threshold=threshold))
    assert (ktv58.clock_rate("2.5KHZ"), ktv58.clock_rate("edge-off")) == (2500.0, None)
    with instrument.stream("1KHZ", 3, trigger="SLOPE-RISING", threshold=threshold) as stream:
        assert len(next(stream)) == 3
    # The file names them as the list does, as the tool's does.
    instrument.record_to(tmp_path / "r.zdw", "edge-on", count=2, trigger="level-l",
                         threshold=threshold)
    with ktv58.open(tmp_path / "r.zdw") as recording:
        assert (recording.clock, recording.trigger) == ("Edge-On", "Level-L")
    run_tool("record", "--clock", "edge-on", "--count", "2", "--trigger", "level-l",
             "--threshold", repr(threshold), "-o", str(tmp_path / "t.zdw"),
             f"--simulate={COUNTER}", check=True)
    settings = ("clock", "trigger", "threshold")
    ours, tools = (dict(line.split(": ", 1) for line in
                        run_tool("info", str(tmp_path / name), check=True).stdout.splitlines())
                   for name in ("r.zdw", "t.zdw"))
    assert [ours[k] for k in settings] == [tools[k] for k in settings]


def test_numbers_of_numpy_and_their_like_are_taken(instrument):
    assert len(instrument.record(count=np.int64(3), trigger="Level-H",
                                 threshold=np.float32(-20))) == 3


@pytest.mark.parametrize("kwargs, error, text", [
    ({"block": 0}, ValueError, "block must be at least 1"),
    ({"block": 2.0}, TypeError, "block must be a whole number"),
    ({"buffer": 0}, ValueError, "buffer must be a positive number of seconds, not 0"),
    ({"buffer": "1s"}, TypeError, "buffer must be a number of seconds"),
    ({"clock": "Edge"}, ValueError, "clock 'Edge'"),
])
def test_stream_refuses(instrument, kwargs, error, text):
    with pytest.raises(error, match=text):
        instrument.stream(**{"clock": "50kHz", **kwargs})


@pytest.mark.parametrize("name, kwargs, error, text", [
    ("r.wav", {"count": 1, "duration": "1s"}, ValueError, "give count or duration, not both"),
    ("r.zdw", {"count": 1000001}, ValueError,
     "count 1000001: a .zdw file holds 1 to 1000000 samples; use .wav or .csv for more"),
    ("r.zdw", {"duration": "30s"}, ValueError, "duration 30s is 1500000 samples"),
    ("r.sr", {"count": 1}, ValueError, "a sigrok session is made by export"),
    ("r.wav", {"clock": "Edge-On", "count": 1}, ValueError, "an edge clock has none"),
    ("r.wav", {"clock": "2.5Hz", "count": 1}, ValueError, "2.5Hz is not"),
    ("r.wav", {"duration": "5 parsecs"}, ValueError, "duration '5 parsecs' is not a duration"),
    ("r.wav", {"duration": 0}, ValueError, "duration must be from 1 ns"),
    ("r.wav", {"duration": -1.0}, ValueError, "duration must be from 1 ns"),
    ("r.wav", {"duration": datetime.timedelta(0)}, ValueError, "duration must be from 1 ns"),
    ("r.wav", {"duration": [1]}, TypeError, "duration must be a text"),
    ("r.wav", {"count": 0}, ValueError, "count must be at least 1"),
    ("r.txt", {"count": 1}, ValueError, r"'.*r\.txt' has none of the formats' extensions"),
    ("r", {"count": 1}, ValueError, "has none of the formats' extensions"),
])
def test_record_to_refuses_before_writing_anything(instrument, tmp_path, name, kwargs, error,
                                                  text):
    with pytest.raises(error, match=text):
        instrument.record_to(tmp_path / name, **{"clock": "50kHz", **kwargs})
    assert list(tmp_path.iterdir()) == []


def test_record_to_takes_a_duration_as_the_tool_does(instrument, tmp_path):
    for duration in ["250ms", 0.25, datetime.timedelta(milliseconds=250)]:
        assert instrument.record_to(tmp_path / "r.csv", "1kHz", duration=duration).count == 250


@pytest.mark.parametrize("kwargs, error, text", [
    ({"serial": 0}, ValueError, "serial '0' is not a serial number"),
    ({"serial": "x7"}, ValueError, "serial 'x7'"),
    ({"serial": 2 ** 31}, ValueError, "serial '2147483648'"),
    ({"serial": 1.0}, TypeError, "serial must be a serial number"),
    ({"simulate": "bogus"}, ValueError, "simulate: "),
    ({"simulate": 1}, TypeError, "simulate must be None, True or a setup text"),
])
def test_instrument_refuses(kwargs, error, text):
    with pytest.raises(error, match=text):
        ktv58.Instrument(**kwargs)
    with pytest.raises(error, match=text) if "simulate" in kwargs else pytest.raises(Exception):
        ktv58.instruments(**{k: v for k, v in kwargs.items() if k == "simulate"} or
                          {"simulate": object()})
