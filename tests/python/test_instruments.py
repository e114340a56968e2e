"""Listing and opening instruments: the serial numbers and the calibration ktv58 gives, and
the same messages when they fail."""

import threading
import time
import warnings

import pytest

import ktv58
from conftest import run_tool


@pytest.mark.parametrize("setup, serials", [
    ("", ["1001"]),
    ("serial=7;serial=8", ["7", "8"]),
    ("serial=007", ["7"]),
    ("description=Other", []),
    ("serial=5;description=Other;serial=9", ["5", "9"]),
])
def test_instruments_are_the_serials_the_tool_lists(setup, serials):
    assert ktv58.instruments(simulate=setup) == serials
    assert run_tool("list", f"--simulate={setup}", check=True).stdout.split() == serials
    if setup == "":
        assert ktv58.instruments(simulate=True) == serials


def test_an_instrument_that_cannot_be_opened_is_named():
    # Alone, it is the failure, as ktv58 list words it.
    with pytest.raises(ktv58.DeviceError) as failure:
        ktv58.instruments(simulate="open=denied")
    tool = run_tool("list", "--simulate=open=denied")
    assert tool.returncode == 1
    assert str(failure.value) + "\n" == tool.stderr
    assert failure.value.status == 3
    assert failure.value.message == "デバイスをオープンできません"
    assert "cannot be opened" in failure.value.cause
    # Beside one that can, it is a warning and the other is listed.
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        assert ktv58.instruments(simulate="serial=3,open=denied;serial=4") == ["4"]
    assert [str(w.message) for w in caught] == [
        run_tool("list", "--simulate=serial=3,open=denied;serial=4").stderr.strip()]
    assert caught[0].category is RuntimeWarning


def test_calibration_is_the_six_points_the_tool_prints():
    with ktv58.Instrument(simulate=True) as instrument:
        points = instrument.calibration
    lines = run_tool("calibration", "--simulate", check=True).stdout.splitlines()
    assert len(points) == 6 == len(lines)
    for k, (point, line) in enumerate(zip(points, lines)):
        index, code, volts = line.split()
        assert (int(index), int(code), float(volts)) == (k, point.code, point.volts)
        assert isinstance(point, ktv58.CalibrationPoint)


@pytest.mark.parametrize("serial, setup, opened", [
    (None, "serial=41;serial=42", "41"),
    (42, "serial=41;serial=42", "42"),
    ("0042", "serial=41;serial=42", "42"),
])
def test_the_instrument_opened_is_the_one_asked_for(serial, setup, opened):
    with ktv58.Instrument(serial=serial, simulate=setup) as instrument:
        assert instrument.serial == opened
        assert not instrument.closed
    assert instrument.closed


@pytest.mark.parametrize("serial, setup", [
    (None, "description=Other"),
    (7, "serial=8"),
    (None, "open=fail"),
    (None, "eeprom=fail:40"),
])
def test_opening_fails_with_the_tools_message(serial, setup, tmp_path):
    with pytest.raises(ktv58.DeviceError) as failure:
        ktv58.Instrument(serial=serial, simulate=setup)
    args = ["record", "--clock", "50kHz", "--count", "10", "-o", str(tmp_path / "r.zdw"),
            f"--simulate={setup}"]
    if serial is not None:
        args += ["--serial", str(serial)]
    tool = run_tool(*args)
    assert tool.returncode == 1
    assert str(failure.value) + "\n" == tool.stderr
    assert failure.value.status in (2, 3, 11)
    assert isinstance(failure.value, ktv58.Error)


def test_a_closed_instrument_refuses_to_record():
    instrument = ktv58.Instrument(simulate=True)
    instrument.close()
    instrument.close()
    with pytest.raises(ValueError, match="closed"):
        instrument.record("50kHz", count=1)
    with pytest.raises(ValueError, match="closed"):
        instrument.stream("50kHz")


# A script may close the instrument from another thread while one records with it (a stop
# button's handler): the recording ends at once as a stop would, in every way of recording,
# and the instrument is closed, never left hanging on the worker both want to join.
@pytest.mark.parametrize("way, ends", [
    ("record", "raises"), ("stream", "ends"), ("record_to", "returns")])
@pytest.mark.parametrize("delay", [0.0, 0.02, 0.3])
def test_closing_from_another_thread_ends_the_recording(tmp_path, way, ends, delay):
    instrument = ktv58.Instrument(simulate="counter")
    outcome = []

    def run():
        try:
            if way == "record":
                outcome.append(instrument.record("50kHz", count=1_000_000))
            elif way == "stream":
                outcome.append(sum(len(block) for block in instrument.stream("50kHz", 100)))
            else:
                outcome.append(instrument.record_to(tmp_path / "r.wav", "1kHz"))
        except ValueError as refused:
            outcome.append(refused)

    # A daemon: a recording that hangs must not keep the test's process from ending.
    recording = threading.Thread(target=run, daemon=True)
    recording.start()
    time.sleep(delay)
    instrument.close()
    recording.join(timeout=30)
    assert not recording.is_alive(), "the recording still runs after close"
    assert instrument.closed and len(outcome) == 1
    # Closed before it began, any way refuses as a closed instrument does.
    if isinstance(outcome[0], ValueError) and "is closed" in str(outcome[0]):
        return
    if ends == "raises":
        assert str(outcome[0]) == "the instrument was closed during the recording"
    elif ends == "ends":
        assert outcome[0] % 100 == 0
    else:
        with ktv58.open(tmp_path / "r.wav") as written:
            assert outcome[0].count == written.count
