"""What the module's tests share: the ktv58 tool it must agree with, the counter pattern's
volts frame by frame, and child Python processes for what needs a process of its own
(signals, an installed tree)."""

import os
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import ktv58

TOOL = os.environ.get("KTV58_TOOL", "ktv58")
# The simulated instrument whose stream is the frame counter, as fast as it is read.
COUNTER = "counter,pace=max"
CLOCKS = ["50kHz", "25kHz", "10kHz", "5kHz", "2.5kHz", "1kHz", "500Hz", "250Hz", "100Hz",
          "50Hz", "25Hz", "10Hz", "5Hz", "2.5Hz", "1Hz"]
DIVIDERS = [1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000, 50000]


def run_tool(*args, check=False):
    """The ktv58 tool, its exit status, stdout and stderr as text."""
    run = subprocess.run([TOOL, *args], capture_output=True, text=True, timeout=120)
    if check:
        assert run.returncode == 0, run.stderr
    return run


class Curve:
    """Codes to volts through the five segments of a calibration, each step rounded to a
    double as the instrument's curve is built."""

    def __init__(self, points):
        codes = [p.code for p in points]
        volts = [p.volts for p in points]
        self.breaks = codes[1:5]
        self.segments = []
        for k in range(1, 6):
            slope = ((volts[k] - volts[k - 1]) * 10000.0) / float(codes[k] - codes[k - 1])
            intercept = volts[k] * 10000.0 - codes[k] * slope
            self.segments.append((slope / 10000.0, intercept / 10000.0))

    def volts(self, codes):
        codes = np.asarray(codes, dtype=np.int64)
        segment = np.searchsorted(np.array(self.breaks), codes, side="right")
        gain = np.array([g for g, _ in self.segments])[segment]
        offset = np.array([o for _, o in self.segments])[segment]
        return codes.astype(np.float64) * gain + offset


@pytest.fixture(scope="session", autouse=True)
def index_cache(tmp_path_factory):
    """The user's cache folder, where a long recording's index is kept, one of the tests'
    own: the module, the tool and child Pythons all find it through the environment."""
    home = tmp_path_factory.mktemp("cache_home")
    before = os.environ.get("XDG_CACHE_HOME")
    os.environ["XDG_CACHE_HOME"] = str(home)
    yield home / "ktv58"
    if before is None:
        del os.environ["XDG_CACHE_HOME"]
    else:
        os.environ["XDG_CACHE_HOME"] = before


@pytest.fixture(scope="session")
def counter_curve():
    with ktv58.Instrument(simulate=COUNTER) as instrument:
        return Curve(instrument.calibration)


def frames(curve, first, count, step=1):
    """The counter's volts at frames first, first + step, ... (count of them)."""
    n = first + step * np.arange(count, dtype=np.int64)
    return curve.volts(n % (1 << 22))


def run_python(script, *args, timeout=60, **popen):
    """A child Python that imports the same module, running script (dedented)."""
    return subprocess.Popen([sys.executable, "-c", textwrap.dedent(script), *args],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **popen)
