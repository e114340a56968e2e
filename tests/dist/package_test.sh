#!/usr/bin/env bash
# The Debian package: lintian finds no error; dpkg installs it into a throw-away
# root and puts every file where the desktop and udev read it, and nothing else;
# the programs installed there run; the control data names the runtime
# dependencies, and the postinst reloads udev's rules.
# Usage: package_test.sh PACKAGE.deb WAVEFORM_FILE
source "$(dirname "$0")/common.sh"
deb="$1"
waveform="$2"

lintian --fail-on error "$deb"

root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
touch "$root/var/lib/dpkg/status"
# The libraries it depends on live outside that root; its scripts run from here.
dpkg --root="$root" --force-depends --force-not-root --force-script-chrootless \
  -i "$deb" >/dev/null 2>"$work/dpkg.err" || { cat "$work/dpkg.err" >&2; fail "dpkg -i"; }
dpkg --root="$root" -s ktv58-viewer | grep -qx 'Status: install ok installed' ||
  fail "not installed"

# Every file and where it is read: udev reads /usr/lib/udev/rules.d, the desktop
# reads applications, mime/packages, thumbnailers, metainfo and the icon theme.
expected="/usr/bin/ktv58
/usr/bin/ktv58-viewer
/usr/lib/ktv58/ktv58-render.so
/usr/lib/python3/dist-packages/ktv58.cpython-311-x86_64-linux-gnu.so
/usr/lib/python3/dist-packages/ktv58.pyi
/usr/lib/udev/rules.d/60-ktv58.rules
/usr/share/applications/ktv58-viewer.desktop
/usr/share/bash-completion/completions/ktv58
/usr/share/doc/ktv58-viewer/changelog.gz
/usr/share/doc/ktv58-viewer/copyright
/usr/share/icons/hicolor/scalable/apps/ktv58-viewer.svg
/usr/share/icons/hicolor/scalable/mimetypes/application-x-ktv58-waveform.svg
/usr/share/man/man1/ktv58-viewer.1.gz
/usr/share/man/man1/ktv58.1.gz
/usr/share/metainfo/org.ktv58.Viewer.metainfo.xml
/usr/share/mime/packages/ktv58-waveform.xml
/usr/share/thumbnailers/ktv58-waveform.thumbnailer"
listed=$(dpkg --root="$root" -L ktv58-viewer | while read -r path; do
  [ -d "$root$path" ] || echo "$path"
done | sort)
[ "$listed" = "$expected" ] || fail "installed files differ:
$(diff <(echo "$expected") <(echo "$listed"))"
for path in $expected; do
  [ -f "$root$path" ] || fail "$path listed but not there"
done

# The installed programs run, the tool with its own drawing module.
"$root/usr/bin/ktv58" --version | grep -qx 'ktv58 2.0' || fail "ktv58 --version"
env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/ktv58" render "$waveform" --size 64 \
  -o "$work/t.png" || fail "installed render"
[ -s "$work/t.png" ] || fail "installed render wrote nothing"
# The system Python imports the installed module, and it records.
PYTHONPATH="$root/usr/lib/python3/dist-packages" /usr/bin/python3 -c '
import sys, ktv58
assert ktv58.__file__.startswith(sys.argv[1]), ktv58.__file__
with ktv58.Instrument(simulate="counter,pace=max") as instrument:
    assert len(instrument.record("50kHz", count=100)) == 100
' "$root/usr/lib/python3/dist-packages/" || fail "installed module"

depends=$(dpkg-deb -f "$deb" Depends)
for package in libftdi1-2 libzip4 fonts-ipafont-gothic libqt6widgets6 libqt6gui6 libqt6svg6 \
  python3 python3-numpy; do
  [[ ",$depends," =~ [,\ ]$package[,\ \(] ]] || fail "Depends lacks $package: $depends"
done

# The postinst with a udevadm that records what it is asked.
dpkg-deb -e "$deb" "$work/control"
mkdir "$work/bin"
printf '#!/bin/sh\necho "$*" >>"%s/udevadm.log"\n' "$work" >"$work/bin/udevadm"
chmod +x "$work/bin/udevadm"
env -u DPKG_ROOT PATH="$work/bin:/usr/bin:/bin" sh "$work/control/postinst" configure
grep -qx 'control --reload-rules' "$work/udevadm.log" || fail "postinst does not reload the rules"
grep -q '^trigger .*idVendor=0403' "$work/udevadm.log" || fail "postinst does not re-apply them"
rm "$work/udevadm.log"
DPKG_ROOT="$root" PATH="$work/bin:/usr/bin:/bin" sh "$work/control/postinst" configure
[ ! -e "$work/udevadm.log" ] || fail "postinst touched this machine's udev for another root"
echo "package: ok"
