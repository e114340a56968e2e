"""Reads `ktv58 measure --json` from stdin with Python's json module, checks every number
against the text beside it, and prints the texts as KEY=TEXT lines for the test to compare."""
import json
import sys

DASH = "\u2014"
result = json.load(sys.stdin)
problems = []
for part in ("selection", "recording"):
    readings = result[part]
    for name, text in readings["texts"].items():
        key = next(k for k in readings if k.startswith(name) and k not in ("texts", "reasons"))
        value = readings[key]
        if value is None:
            if text != DASH or not readings["reasons"].get(name):
                problems.append(f"{part}.{name}: null without the dash and a reason")
        elif key.endswith("_v") and text != "%.5f V" % value:
            problems.append(f"{part}.{name}: {value!r} is not the text {text!r}")
        elif isinstance(value, float) and not key.endswith("_v") and value != value:
            problems.append(f"{part}.{name}: NaN")
        print(f"{part}.{name}={text}")
if problems:
    print("\n".join(problems), file=sys.stderr)
    sys.exit(1)
