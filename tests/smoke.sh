#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# tests/smoke.sh PROGRAM READ_DISCS [PICTURE.png]: the built program, started
# as a user would, beside the private PulseAudio server (run it through
# audio/with-pulse.sh) with a 110 Hz tone playing: its window must show the
# guitar's six discs in a row, found in the picture by READ_DISCS, and the A2
# disc must show the tone's still pattern. The picture of the window is kept
# at PICTURE.png if given.
set -euo pipefail
program=$1
read_discs=$2
picture=${3:-}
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

# Each line: a disc's centre, outer radius and its 24 sector greys, left to right.
"$read_discs" "$work/window.png" >"$work/discs"
cat "$work/discs"
discs=$(wc -l <"$work/discs")
[ "$discs" -eq 6 ] || fail "$discs discs found, not the guitar's six"
awk 'NR == 1 { y = $2; r = $3 } $2 != y || $3 != r { exit 1 }' "$work/discs" \
    || fail "the discs are not one row of equal discs"
# The A2 disc, second from the left, hears its own note: the sectors where the
# sine is above half its peak, a third of them, bright; the others dark.
read -r bright dark < <(awk 'NR == 2 { for (i = 4; i <= NF; ++i) { b += $i >= 192; d += $i < 64 } print b + 0, d + 0 }' \
                        "$work/discs")
[ "$bright" -ge 5 ] && [ "$bright" -le 11 ] && [ "$dark" -ge 10 ] \
    || fail "the A2 disc shows no lit pattern: $bright bright and $dark dark sectors"
[ -z "$picture" ] || cp "$work/window.png" "$picture"
echo "1 passed, 0 failed"
