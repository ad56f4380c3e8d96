#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# tests/package.sh DEB [READ_DISCS]: the Debian package as a user gets it. Run
# it beside the private PulseAudio server (audio/with-pulse.sh). Checks the
# control fields, lintian, the unpacked files, the desktop entry and metainfo
# with their validators, then starts the unpacked program as its desktop entry
# says, from a folder without a catalogue, on a private X server with a 110.3 Hz
# tone playing: the window must carry the disc icon and its name, and show the
# guitar's six discs turning, found by READ_DISCS (tests/readdiscs.cpp; by
# default the one in build/, built there if missing).
set -euo pipefail
deb=$(realpath "$1")
here=$(realpath "$(dirname "$0")")
read_discs=${2:-$here/../build/tests/read_discs}
if [ ! -x "$read_discs" ]; then
    cmake -S "$here/.." -B "$here/../build" -G Ninja >/dev/null
    cmake --build "$here/../build" --target read_discs >/dev/null
fi
work=$(mktemp -d)
root=$work/root
xvfb_pid=
player_pid=
tuner_pid=
cleanup() {
    local pid
    for pid in $tuner_pid $player_pid $xvfb_pid; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The control fields.
version=$(sed -n 's/^project([a-z-]* VERSION \([0-9.]*\).*/\1/p' "$here/../CMakeLists.txt")
[ "$(dpkg-deb -f "$deb" Package)" = strobe-tuner ] || fail "the package is not named strobe-tuner"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is not the project's $version"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for library in libqt6widgets6 libportaudio2 libfftw3-single3; do
    [[ ", $depends," =~ ,\ $library[\ ,] ]] || fail "Depends does not name $library"
done

# lintian: errors fail, warnings are shown.
lintian --fail-on error "$deb" 2>&1 | sed 's/^/lintian: /' \
    || fail "lintian found errors"

# The files, and the desktop entry and metainfo that tie them together.
dpkg-deb -x "$deb" "$root"
entry=$root/usr/share/applications/strobe-tuner.desktop
metainfo=$root/usr/share/metainfo/io.github.strobetuner.StrobeTuner.metainfo.xml
[ -x "$root/usr/bin/strobe-tuner" ] || fail "no /usr/bin/strobe-tuner"
for file in "$entry" "$metainfo" "$root/usr/share/strobe-tuner/instruments.xml" \
            "$root/usr/share/man/man1/strobe-tuner.1.gz" "$root/usr/share/doc/strobe-tuner/copyright"; do
    [ -f "$file" ] || fail "no ${file#"$root"}"
done
for size in 16 22 24 32 48 64 128 256 512; do
    icon=$root/usr/share/icons/hicolor/${size}x$size/apps/strobe-tuner.png
    [ -f "$icon" ] || fail "no ${size} pixel icon"
    [ "$(identify -format '%wx%h' "$icon")" = "${size}x$size" ] || fail "the ${size} pixel icon has another size"
done
grep -qx 'Icon=strobe-tuner' "$entry" || fail "the desktop entry names another icon"
grep -q '<launchable type="desktop-id">strobe-tuner.desktop</launchable>' "$metainfo" \
    || fail "the metainfo does not launch the desktop entry"
grep -q '<binary>strobe-tuner</binary>' "$metainfo" || fail "the metainfo does not provide the program"
report=$(desktop-file-validate "$entry" 2>&1) && [ -z "$report" ] || fail "desktop-file-validate: $report"
report=$(appstreamcli validate --no-net "$metainfo" 2>&1) && ! grep -q '^[EWI]:' <<<"$report" \
    || fail "appstreamcli validate: $report"

# The program from the unpacked tree, started as its desktop entry says, from
# a folder of its own and with no catalogue of the user's: it finds the
# installed one beside it.
! grep -q '^Path=' "$entry" || fail "the desktop entry names a working directory"
program=$root$(sed -n 's/^Exec=//p' "$entry")
mkdir "$work/elsewhere"

source "$(dirname "$0")/audio/live.sh"
start_xvfb "$work" || fail "Xvfb did not start"
play_tone 110.3 30

(cd "$work/elsewhere" && XDG_CONFIG_HOME=$work/config exec "$program") >"$work/tuner.log" 2>&1 &
tuner_pid=$!
sleep 4
kill -0 "$tuner_pid" 2>/dev/null || fail "the program ended: $(cat "$work/tuner.log")"
import -window root "$work/first.png"
sleep 1
import -window root "$work/second.png"

# The window's name, from the application's display name, and its icon: the
# disc at the sizes the build drew, up to the 128 pixels Qt hands to X.
# Without an icon of its own, Qt sets none.
window=$(xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) "Strobe Tuner": ("strobe-tuner".*/\1/p' | head -n 1)
[ -n "$window" ] || fail "no window named \"Strobe Tuner\": $(xwininfo -root -children | grep strobe-tuner)"
icons=$(xprop -id "$window" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | tr '\n' ' ' || true)
echo "window icon: $icons"
for size in 16 32 48 128; do
    [[ $icons == *"Icon ($size x $size)"* ]] || fail "the window has no $size pixel icon"
done

# The discs, found in each picture by their two rings; each must show other
# sector greys in the second picture than in the first.
keep() { cp "$work/first.png" "$work/second.png" "${TMPDIR:-/tmp}/" 2>/dev/null || true; }
"$read_discs" "$work/first.png" >"$work/first.discs"
"$read_discs" "$work/second.png" >"$work/second.discs"
count=$(wc -l <"$work/first.discs")
[ "$count" -eq 6 ] || { keep; fail "$count discs in the window, expected the guitar's 6"; }
[ "$(wc -l <"$work/second.discs")" -eq 6 ] || { keep; fail "the discs moved or went"; }
changed=$(paste -d ' ' "$work/first.discs" "$work/second.discs" \
          | awk '{ n = 0; for (i = 4; i <= 27; ++i) n += $i != $(i + 27); print n }')
echo "sectors changed, disc by disc: $(tr '\n' ' ' <<<"$changed")"
while read -r sectors; do
    [ "$sectors" -ge 3 ] || { keep; fail "a disc does not turn: $changed"; }
done <<<"$changed"
echo "1 passed, 0 failed"
