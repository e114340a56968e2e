"""The module as scripts and editors see it: the type stub matches what is there, and help()
shows each call's arguments and what it does."""

import os
import pydoc
import subprocess
import sys

import ktv58

HERE = os.path.dirname(os.path.abspath(__file__))


def test_the_stub_matches_the_module():
    folder = os.path.dirname(ktv58.__file__)
    assert os.path.isfile(os.path.join(folder, "ktv58.pyi"))
    env = dict(os.environ, MYPYPATH=folder)
    run = subprocess.run(
        [sys.executable, "-m", "mypy.stubtest", "ktv58", "--mypy-config-file", os.devnull,
         "--allowlist", os.path.join(HERE, "stubtest-allowlist.txt")],
        capture_output=True, text=True, env=env, cwd=folder, timeout=300)
    assert run.returncode == 0, run.stdout + run.stderr


def test_help_shows_the_arguments_and_what_they_do():
    cases = [
        (ktv58.Instrument.record, ["count", "trigger", "threshold", "Level-H", "LinkError",
                                   "Interrupted", "GIL"]),
        (ktv58.Instrument.stream, ["block", "buffer", "LinkError"]),
        (ktv58.Instrument.record_to, ["path", "duration", "Summary", ".wav", ".csv"]),
        (ktv58.instruments, ["simulate", "ktv58 list"]),
        (ktv58.Interrupted, ["KeyboardInterrupt", "samples"]),
    ]
    for function, words in cases:
        text = pydoc.render_doc(function, renderer=pydoc.plaintext)
        for word in words:
            assert word in text, (function, word)
    assert issubclass(ktv58.Interrupted, KeyboardInterrupt)
    assert issubclass(ktv58.LinkError, ktv58.DeviceError)
    assert issubclass(ktv58.FileError, ktv58.Error)
