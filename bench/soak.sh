#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# bench/soak.sh [BUILD_DIR] [MINUTES] [INSTRUMENT]
# Runs the built tuner on live input (a private X server and PulseAudio server,
# a 110.3 Hz tone) for MINUTES (10 by default) with the named instrument first
# (the 88-key piano by default, the most discs), samples its resident memory
# every ten seconds, and fails if it grows by more than 1 MB after the first minute.
set -euo pipefail
root=$(realpath "$(dirname "$0")/..")
build=$(realpath "${1:-$root/build}")
minutes=${2:-10}
instrument=${3:-Piano (88 keys}
if [ -z "${TUNER_PULSE_SINK:-}" ]; then
    exec "$root/tests/audio/with-pulse.sh" "$0" "$build" "$minutes" "$instrument"
fi
source "$root/tests/audio/live.sh"
begin_live_run $((minutes * 60 + 30))
catalogue_starting_with "$instrument" >"$work/instruments.xml"
(cd "$work" && exec "$build/strobe-tuner") >"$work/tuner.log" 2>&1 &
tuner_pid=$!

rss() { awk '/VmRSS/ { print $2 }' "/proc/$tuner_pid/status"; }
baseline=
largest=0
for ((second = 10; second <= minutes * 60; second += 10)); do
    sleep 10
    kill -0 "$tuner_pid" 2>/dev/null || { echo "the tuner ended:" >&2; cat "$work/tuner.log" >&2; exit 1; }
    now=$(rss)
    printf '%4d s  %6d kB\n' "$second" "$now"
    if [ "$second" -eq 60 ]; then
        baseline=$now
    elif [ -n "$baseline" ] && [ $((now - baseline)) -gt "$largest" ]; then
        largest=$((now - baseline))
    fi
done
echo "growth after the first minute: at most $largest kB"
[ "$largest" -le 1024 ] || { echo "FAIL: resident memory grew by more than 1 MB" >&2; exit 1; }
