"""The examples run as a user runs them, against the simulated instrument."""

import os
import signal
import subprocess
import sys
import time

import pytest

import ktv58

EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples")


def example(name, *args, **popen):
    return subprocess.Popen([sys.executable, os.path.join(EXAMPLES, name), *args],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **popen)


@pytest.fixture(params=["matplotlib", "without matplotlib"])
def plotting(request, tmp_path):
    """The environment of a plotting example and what it must leave: a picture drawn by the
    real matplotlib, or, where it is missing, the line saying so."""
    env = dict(os.environ, MPLBACKEND="Agg")
    if request.param == "without matplotlib":
        hidden = tmp_path / "hidden"
        (hidden / "matplotlib").mkdir(parents=True)
        (hidden / "matplotlib" / "__init__.py").write_text("raise ImportError('hidden')\n")
        env["PYTHONPATH"] = os.pathsep.join([str(hidden), env.get("PYTHONPATH", "")])
    picture = tmp_path / "plot.png"

    def check(out):
        if request.param == "matplotlib":
            assert picture.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
            assert "not installed" not in out
        else:
            assert not picture.exists()
            assert out.splitlines()[-1] == "matplotlib is not installed: nothing plotted"

    return env, picture, check


def test_record_and_plot(plotting):
    env, picture, check = plotting
    run = example("record_and_plot.py", "--count", "200", "--clock", "1kHz", "--save",
                  str(picture), env=env)
    out, err = run.communicate(timeout=60)
    assert run.returncode == 0, err
    assert out.startswith("200 samples: ")
    check(out)


def test_stream_running_mean_until_its_blocks():
    run = example("stream_running_mean.py", "--block", "500", "--blocks", "3")
    out, err = run.communicate(timeout=60)
    assert run.returncode == 0, err
    lines = out.splitlines()
    assert [line.split(":")[0] for line in lines[:3]] == ["block 1", "block 2", "block 3"]
    assert lines[3].startswith("1500 samples, mean ")


def test_stream_running_mean_until_ctrl_c():
    # Blocks of half a second, and the signal half way to the next: it lands while the
    # stream waits, however late either process runs.
    run = example("stream_running_mean.py", "--block", "25000")
    assert run.stdout.readline().startswith("block 1:")
    time.sleep(0.25)
    run.send_signal(signal.SIGINT)
    out, err = run.communicate(timeout=60)
    assert run.returncode == 0, err
    lines = out.splitlines()
    blocks = 1 + sum(line.startswith("block ") for line in lines)
    # Every block printed, and the samples Ctrl-C brought after the last of them.
    samples = int(lines[-1].split()[0])
    assert samples > blocks * 25000


def test_plot_long_recording(tmp_path, plotting):
    env, picture, check = plotting
    path = tmp_path / "long.wav"
    subprocess.run([os.environ.get("KTV58_TOOL", "ktv58"), "record", "--clock", "1kHz",
                    "--duration", "10min", "-o", str(path), "--simulate=counter,pace=max"],
                   check=True, timeout=120)
    run = example("plot_long_recording.py", str(path), "--columns", "50", "--save",
                  str(picture), env=env)
    out, err = run.communicate(timeout=60)
    assert run.returncode == 0, err
    assert out.startswith("600000 samples, ")
    check(out)


@pytest.mark.parametrize("clock, rate", [("50kHz", 50000.0), ("2.5Hz", 2.5), ("Edge-On", None)])
def test_clock_rate(clock, rate):
    assert ktv58.clock_rate(clock) == rate
