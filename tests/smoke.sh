#!/usr/bin/env bash
# tests/smoke.sh PROGRAM [PICTURE.png]: the built program, started as a user
# would, beside the private PulseAudio server (run it through
# audio/with-pulse.sh) with a 110 Hz tone playing: its window must show the
# guitar's six discs. The picture of the window is kept at PICTURE.png if given.
set -euo pipefail
program=$1
picture=${2:-}
here=$(realpath "$(dirname "$0")")
work=$(mktemp -d)
player_pid=
cleanup() {
    [ -z "$player_pid" ] || kill "$player_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

source "$here/audio/live.sh"
play_tone 110 30

"$here/audio/screenshot.sh" "$program" "$work/window.png" 4

# The discs: six of them side by side, each with black rings and separators
# and sectors lit in many greys.
size=$(identify -format '%w %h' "$work/window.png")
black=$(convert "$work/window.png" -fill white +opaque black -format '%[fx:round(w*h*(1-mean))]' info:)
greys=$(convert "$work/window.png" -colorspace gray -unique-colors -format '%w' info:)
echo "window $size, $black black pixels, $greys greys"
read -r width height <<<"$size"
fail() { echo "FAIL: $*" >&2; cp "$work/window.png" "${TMPDIR:-/tmp}/tuner-smoke.png"; exit 1; }
[ "$width" -ge $((6 * 64)) ] || fail "the window is too narrow for six discs"
[ "$black" -ge 1500 ] || fail "too few black pixels for six discs"
[ "$greys" -ge 64 ] || fail "too few greys for lit discs"
[ -z "$picture" ] || cp "$work/window.png" "$picture"
echo "1 passed, 0 failed"
