#!/usr/bin/env bash
# The desktop files as the desktop's own validators see them, and the names that
# tie them together: a renamed type or file in one of them breaks the others.
# Usage: desktop_files_test.sh SOURCE_DIR
source "$(dirname "$0")/common.sh"
dist="$1/dist"

desktop-file-validate "$dist/ktv58-viewer.desktop"
appstreamcli validate --no-net "$dist"/*.metainfo.xml

type=$(sed -n 's/.*<mime-type type="\([^"]*\)".*/\1/p' "$dist/ktv58-waveform.xml")
[ "$type" = "application/x-ktv58-waveform" ] || fail "MIME type is '$type'"
grep -q '<glob pattern="\*\.zdw"/>' "$dist/ktv58-waveform.xml" || fail "no *.zdw glob"

grep -qx 'Exec=ktv58-viewer %f' "$dist/ktv58-viewer.desktop" || fail "desktop Exec line"
grep -qx "MimeType=$type;" "$dist/ktv58-viewer.desktop" || fail "desktop MimeType line"
grep -qx "MimeType=$type;" "$dist/ktv58-waveform.thumbnailer" || fail "thumbnailer MimeType line"
grep -qx 'Exec=ktv58 render --size %s --format png -o %o -- %i' "$dist/ktv58-waveform.thumbnailer" ||
  fail "thumbnailer Exec line"
grep -q "<mediatype>$type</mediatype>" "$dist"/*.metainfo.xml || fail "metainfo mediatype"
grep -q '<launchable type="desktop-id">ktv58-viewer.desktop</launchable>' "$dist"/*.metainfo.xml ||
  fail "metainfo launchable"
echo "desktop files: ok"
