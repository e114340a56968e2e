#!/usr/bin/env bash
# The whole ktv58 process beside what a user would run instead, timed from outside by
# hyperfine in one run: --version (goal <= 5 ms), info of 1,000,000 samples against numpy
# (goal >= 15x faster) and CSV export against numpy.savetxt with identical bytes (goal >= 20x
# faster). Files go to /dev/shm when there is one, so the disk's flush is not what is timed.
set -euo pipefail
build=${1:-build}
tool=$(realpath "$build/bin/ktv58")
here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3
base=/dev/shm
[ -d "$base" ] && [ -w "$base" ] || base=${TMPDIR:-/tmp}
work=$(mktemp -d "$base/ktv-compare-XXXXXX")
trap 'rm -rf "$work"' EXIT

"$tool" record --clock 50kHz --count 1000000 -o "$work/in.zdw" --simulate=pace=max
"$tool" export "$work/in.zdw" -o "$work/ktv.csv"
"$python" "$here/numpy_export.py" "$work/in.zdw" "$work/numpy.csv"
cmp "$work/ktv.csv" "$work/numpy.csv" || { echo "export: bytes differ from numpy.savetxt"; exit 1; }

hyperfine --style basic --warmup 5 --runs 40 -N --export-json "$work/version.json" \
  "$tool --version"
hyperfine --style basic --warmup 3 --runs 20 -N --export-json "$work/info.json" \
  "$tool info $work/in.zdw" "$python $here/numpy_info.py $work/in.zdw"
hyperfine --style basic --warmup 2 --runs 10 -N --export-json "$work/export.json" \
  "$tool export $work/in.zdw -o $work/ktv.csv" \
  "$python $here/numpy_export.py $work/in.zdw $work/numpy.csv"

"$python" - "$work" <<'PY'
import json, sys
work = sys.argv[1]
def medians(name):
    return [r["median"] for r in json.load(open(f"{work}/{name}.json"))["results"]]
(version,) = medians("version")
info, numpy_info = medians("info")
export, numpy_export = medians("export")
print(f"ktv58 --version        median {version * 1e3:7.2f} ms   (goal <= 5 ms)")
print(f"info, 1,000,000        median {info * 1e3:7.2f} ms   numpy {numpy_info * 1e3:7.1f} ms"
      f"   {numpy_info / info:5.1f}x faster (goal >= 15x)")
print(f"CSV export, 1,000,000  median {export * 1e3:7.2f} ms   numpy.savetxt {numpy_export * 1e3:7.1f} ms"
      f"   {numpy_export / export:5.1f}x faster (goal >= 20x)")
PY
