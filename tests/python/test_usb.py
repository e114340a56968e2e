"""The module on real USB: the real libftdi1 over the tests' libusb with an emulated FT232R,
loaded into a child Python before the module, its virtual time following the steady clock."""

import os

import pytest

from conftest import run_python

FAKE_LIBUSB = os.environ.get("KTV_FAKE_LIBUSB", "")

# The chip falls silent 0.3 s after the open, mid-run; each way of recording says so.
SCRIPT = """
    import ctypes, sys
    bus = ctypes.CDLL(sys.argv[1], mode=ctypes.RTLD_GLOBAL)
    control = bus.fakeusb_control
    control.restype = ctypes.c_longlong
    control.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.c_longlong, ctypes.c_char_p]
    import ktv58
    ktv = control(b"add", 0, 0, b"KTV-58|1001")
    control(b"realtime", 0, 1, b"")
    with ktv58.Instrument() as instrument:
        silent = str(control(b"now", 0, 0, b"") + 300_000_000).encode()
        control(b"mute", ktv, 1, silent)
        try:
            if sys.argv[2] == "record":
                instrument.record("50kHz", count=1_000_000)
            elif sys.argv[2] == "record_to":
                instrument.record_to(sys.argv[3], "50kHz", count=1_000_000)
            else:
                for block in instrument.stream("50kHz"):
                    pass
        except ktv58.LinkError as failure:
            print(failure.status)
            print(failure)
    control(b"realtime", 0, 0, b"")
"""


@pytest.mark.skipif(not FAKE_LIBUSB, reason="the tests' libusb is not built")
@pytest.mark.parametrize("way", ["record", "record_to", "stream"])
def test_a_chip_that_stops_answering_is_told_as_such(tmp_path, way):
    child = run_python(SCRIPT, FAKE_LIBUSB, way, str(tmp_path / "r.csv"))
    out, err = child.communicate(timeout=60)
    assert child.returncode == 0, err
    status, first, cause = out.splitlines()[:3]
    assert status == "21"
    assert first == "通信エラーが発生しました"
    assert cause.startswith("recording: the instrument stopped answering on USB; "), cause
