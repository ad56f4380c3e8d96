#!/usr/bin/env bash
# scripts/screenshot.sh PROGRAM OUTPUT.png [SECONDS]
# Starts the tuner on a private X server (Xvfb) from a directory holding the
# shipped instruments.xml, lets it listen for SECONDS (4 by default), saves a
# picture of its window to OUTPUT.png and ends it by its process id.
# For live discs, run it beside the private PulseAudio server with a tone
# playing into it, as tests/smoke.sh does.
set -euo pipefail
program=$(realpath "$1")
output=$(realpath -m "$2")
seconds=${3:-4}
root=$(realpath "$(dirname "$0")/..")

work=$(mktemp -d)
xvfb_pid=
tuner_pid=
cleanup() {
    [ -z "$tuner_pid" ] || kill "$tuner_pid" 2>/dev/null || true
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# A white screen, so the window is all that is not white.
Xvfb -displayfd 3 -screen 0 1024x768x24 -wr -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=:$(cat "$work/display")

cp "$root/data/instruments.xml" "$work/"
(cd "$work" && exec env QT_QPA_PLATFORM=xcb "$program") >"$work/tuner.log" 2>&1 &
tuner_pid=$!
sleep "$seconds"
kill -0 "$tuner_pid" 2>/dev/null || { echo "the tuner ended early:" >&2; cat "$work/tuner.log" >&2; exit 1; }
import -window root "$work/screen.png"
convert "$work/screen.png" -trim +repage "$output"
kill "$tuner_pid"
wait "$tuner_pid" 2>/dev/null || true
tuner_pid=
