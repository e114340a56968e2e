#!/usr/bin/env bash
# An hour at 50 kHz as a float32 WAV written by numpy (180,000,000 samples, 720 MB, in the
# page cache), drawn whole by `ktv58 render` as the window first shows it, timed from outside
# by hyperfine in one run beside `cat FILE > /dev/null` (reading it once, the floor) and
# numpy computing the same whole-view columns from a memory map. Goals: the first render with
# an empty index cache <= 1.0 s and <= 3x cat, with the cached index <= 0.15 s, both faster
# than numpy, the cached one >= 20x; peak anonymous memory <= 64 MiB + 1 % of the file.
# Beside them the floor of any render: a second's recording (drawn from its samples, no
# index) drawn by the same tool at the same size, so the note can tell the hour's part of
# the cached time from the start-up (loading Qt, its fonts, the platform) every render pays.
# `long_recording.sh BUILD day` does a day (4.32 G samples, 17 GB, on disk where /dev/shm
# has no room): the index build beside reading the file once, and its memory.
set -euo pipefail
build=${1:-build}
length=${2:-hour}
tool=$(realpath "$build/bin/ktv58")
here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3
seconds=3600
[ "$length" = day ] && seconds=86400
need_kib=$((seconds * 50000 * 4 / 1024 + 65536))
# /dev/shm holds its files in memory: only where memory to spare (4 GiB beyond the file) is
# left to the rest of the machine.
memory_kib=$(awk '/^MemAvailable:/ {print $2}' /proc/meminfo)
base=
for candidate in /dev/shm "${TMPDIR:-/tmp}" /var/tmp; do
  if [ "$candidate" = /dev/shm ] && [ "$memory_kib" -lt $((need_kib + 4194304)) ]; then
    continue
  fi
  if [ -d "$candidate" ] && [ -w "$candidate" ] &&
     [ "$(df -Pk "$candidate" | awk 'NR == 2 {print $4}')" -gt "$need_kib" ]; then
    base=$candidate
    break
  fi
done
[ -n "$base" ] || { echo "no folder with $((need_kib / 1024)) MiB free for the $length"; exit 1; }
work=$(mktemp -d "$base/ktv-long-XXXXXX")
trap 'rm -rf "$work"' EXIT
wav=$work/$length.wav
"$python" "$here/long_wav.py" "$wav" "$seconds"
tiny=$work/second.wav
"$python" "$here/long_wav.py" "$tiny" 1
export XDG_CACHE_HOME=$work/cache
render="$tool render $wav -o $work/view.png"
size_kib=$(($(stat -c %s "$wav") / 1024))
goal_kib=$((65536 + size_kib / 100))

if [ "$length" = day ]; then
  hyperfine --style basic --runs 3 -N --export-json "$work/day.json" \
    --prepare "rm -rf $work/cache" "$render" --prepare "true" "cat $wav"
  peak=$("$python" "$here/peak_anonymous.py" $tool render "$wav" -o "$work/view.png" --zoom 0)
  "$python" - "$work" "$peak" "$goal_kib" <<'PY'
import json, sys
work, peak, goal = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
build, cat = [r["median"] for r in json.load(open(f"{work}/day.json"))["results"]]
print(f"day, index build and first view {build:7.2f} s   cat {cat:6.2f} s   {build / cat:4.1f}x cat")
print(f"day, peak anonymous memory (cached) {peak / 1024:7.1f} MiB   (goal <= {goal / 1024:.0f} MiB)")
PY
  rm -rf "$work/cache"
  peak=$("$python" "$here/peak_anonymous.py" $tool render "$wav" -o "$work/view.png")
  echo "day, peak anonymous memory (build) $((peak / 1024)) MiB   (goal <= $((goal_kib / 1024)) MiB)"
  exit 0
fi

# The cached run's entry is made by its warm-up.
hyperfine --style basic --warmup 2 --runs 10 -N --export-json "$work/hour.json" \
  --prepare "rm -rf $work/cache" "$render" \
  --prepare "true" "$render --cursor 1" \
  --prepare "true" "$tool render $tiny -o $work/second.png" \
  --prepare "true" "cat $wav" \
  --prepare "true" "$python $here/numpy_columns.py $wav"
rm -rf "$work/cache"
peak_build=$("$python" "$here/peak_anonymous.py" $tool render "$wav" -o "$work/view.png")
peak_cached=$("$python" "$here/peak_anonymous.py" $tool render "$wav" -o "$work/view.png")
"$python" - "$work" "$peak_build" "$peak_cached" "$goal_kib" <<'PY'
import json, sys
work = sys.argv[1]
peak_build, peak_cached, goal = (int(v) for v in sys.argv[2:5])
empty, cached, floor, cat, numpy = [r["median"] for r in json.load(open(f"{work}/hour.json"))["results"]]
print(f"render, hour, empty cache  median {empty * 1e3:7.1f} ms   (goal <= 1000 ms, <= 3x cat: "
      f"{empty / cat:4.2f}x; {numpy / empty:4.1f}x faster than numpy)")
print(f"render, hour, cached index median {cached * 1e3:7.1f} ms   (goal <= 150 ms, >= 20x numpy: "
      f"{numpy / cached:4.1f}x)")
print(f"render, a second (floor)   median {floor * 1e3:7.1f} ms   (the start-up every render pays: "
      f"the hour's own part of the cached one {(cached - floor) * 1e3:.1f} ms; numpy / floor "
      f"{numpy / floor:4.1f}x, the most a render drawn with Qt reaches)")
print(f"cat FILE > /dev/null        median {cat * 1e3:7.1f} ms")
print(f"numpy columns from a mmap   median {numpy * 1e3:7.1f} ms")
print(f"peak anonymous memory: building {peak_build / 1024:6.1f} MiB, cached {peak_cached / 1024:6.1f}"
      f" MiB   (goal <= {goal / 1024:.0f} MiB)")
PY
