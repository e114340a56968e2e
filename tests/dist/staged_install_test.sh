#!/usr/bin/env bash
# `make install` into a throw-away prefix, then the desktop's own tools on it:
# shared-mime-info and xdg-mime give our type for a *.zdw file and the viewer as
# its application; the thumbnailer's command line, run as a file manager runs it,
# writes a PNG of the asked size; the udev rule lands where udev reads it.
# Usage: staged_install_test.sh BUILD_DIR WAVEFORM_FILE
source "$(dirname "$0")/common.sh"
build="$1"
waveform="$2"

stage="$work/stage/usr"
cmake --install "$build" --prefix "$stage" >/dev/null 2>&1
[ -f "$stage/lib/udev/rules.d/60-ktv58.rules" ] || fail "udev rule not in lib/udev/rules.d"

# The module and its stub where the system Python reads an administrator's modules; it
# imports from there, away from the build tree, and records.
python_dir=$(/usr/bin/python3 -c 'import sys; print("lib/python%d.%d/dist-packages" % sys.version_info[:2])')
[ -f "$stage/$python_dir/ktv58.pyi" ] || fail "no type stub in $python_dir"
(cd "$work" && PYTHONPATH="$stage/$python_dir" /usr/bin/python3 -c '
import sys, ktv58
assert ktv58.__file__.startswith(sys.argv[1]), ktv58.__file__
assert ktv58.instruments(simulate="serial=7") == ["7"]
' "$stage/$python_dir/") || fail "the installed module does not import"

# A plain install brings the MIME and desktop databases up to date itself.
[ -f "$stage/share/mime/mime.cache" ] || fail "MIME database not updated"
[ -f "$stage/share/applications/mimeinfo.cache" ] || fail "desktop database not updated"

# Only the staged data: the desktop session of whoever runs the test must not count.
home="$work/home"
mkdir -p "$home"
desktop() {
  env -i HOME="$home" PATH=/usr/bin:/bin XDG_DATA_HOME="$home/.local/share" \
    XDG_CONFIG_HOME="$home/.config" XDG_CONFIG_DIRS="$work/etc-xdg" \
    XDG_DATA_DIRS="$stage/share" "$@"
}
mkdir -p "$work/files dir"
cp "$waveform" "$work/files dir/run 1.zdw"
cp "$waveform" "$work/files dir/UPPER.ZDW"
printf 'plain text\n' >"$work/files dir/notes.txt"
for name in "run 1.zdw" "UPPER.ZDW"; do
  found=$(desktop xdg-mime query filetype "$work/files dir/$name")
  [ "$found" = "application/x-ktv58-waveform" ] || fail "xdg-mime says '$found' for $name"
done
found=$(desktop xdg-mime query filetype "$work/files dir/notes.txt")
[ "$found" != "application/x-ktv58-waveform" ] || fail "a text file is taken for a waveform"
app=$(desktop xdg-mime query default application/x-ktv58-waveform)
[ "$app" = "ktv58-viewer.desktop" ] || fail "default application is '$app'"

# The thumbnailer as a file manager runs it: Exec split into words, %s %i %o replaced.
exec_line=$(sed -n 's/^Exec=//p' "$stage/share/thumbnailers/ktv58-waveform.thumbnailer")
read -r -a words <<<"$exec_line"
png_size() {
  local bytes
  bytes=$(od -An -tu1 -j16 -N8 "$1" | tr -s ' \n' ' ')
  read -r w1 w2 w3 w4 h1 h2 h3 h4 <<<"$bytes"
  echo "$(((w1 << 24) | (w2 << 16) | (w3 << 8) | w4))x$(((h1 << 24) | (h2 << 16) | (h3 << 8) | h4))"
}
for size in 128 256 512; do
  out="$work/thumb $size"
  command=()
  for word in "${words[@]}"; do
    case "$word" in
      %s) command+=("$size") ;;
      %i) command+=("$work/files dir/run 1.zdw") ;;
      %o) command+=("$out") ;;
      *) command+=("$word") ;;
    esac
  done
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM PATH="$stage/bin:/usr/bin:/bin" "${command[@]}"
  [ "$(head -c 8 "$out" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || fail "$size: not a PNG"
  height=$(((size * 597 + 503) / 1006))
  [ "$(png_size "$out")" = "${size}x${height}" ] || fail "$size: PNG is $(png_size "$out")"
done
# The tool's manual page and completion, where man and bash-completion look for them.
zcat "$stage/share/man/man1/ktv58.1.gz" | cmp -s - "$(dirname "$0")/../../dist/man/ktv58.1" ||
  fail "the tool's manual page is not installed as written"
loaded=$(env -i HOME="$home" PATH=/usr/bin:/bin XDG_DATA_DIRS="$stage/share" bash --norc -c \
  'source /usr/share/bash-completion/bash_completion; __load_completion ktv58 && complete -p ktv58') ||
  true
[ "$loaded" = "complete -F _ktv58 ktv58" ] || fail "bash-completion does not load ktv58's: $loaded"
echo "staged install: ok"
