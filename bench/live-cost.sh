#!/usr/bin/env bash
# bench/live-cost.sh [BUILD_DIR] [SECONDS]
# What the tuner costs while it listens: the built program runs on a private X
# server, fed in real time by a private PulseAudio server playing a 110.3 Hz
# tone, for SECONDS (30 by default) after a 5 s warm-up, once with the six-string
# guitar and once with the 88-key piano. Prints the program's CPU use as a share
# of one core ((user + system) / wall) and its peak resident memory, then the
# same window measured from inside (bench/live_tuner), with how often each
# shown disc was repainted.
set -euo pipefail
root=$(realpath "$(dirname "$0")/..")
build=$(realpath "${1:-$root/build}")
seconds=${2:-30}
if [ -z "${TUNER_PULSE_SINK:-}" ]; then
    exec "$root/tests/audio/with-pulse.sh" "$0" "$build" "$seconds"
fi
source "$root/scripts/live.sh"
begin_live_run $((2 * (seconds + 10) + 10))

ticks_of() {   # user + system clock ticks of a process
    awk '{ print $14 + $15 }' "/proc/$1/stat"
}

measure() {
    local label=$1 instrument=$2
    local dir=$work/$label
    mkdir -p "$dir"
    catalogue_starting_with "$instrument" >"$dir/instruments.xml"
    echo "== $label ($instrument)"

    (cd "$dir" && exec "$build/tuner") >"$dir/tuner.log" 2>&1 &
    tuner_pid=$!
    sleep 5
    local before start after end
    before=$(ticks_of "$tuner_pid")
    start=$(date +%s.%N)
    sleep "$seconds"
    after=$(ticks_of "$tuner_pid")
    end=$(date +%s.%N)
    awk -v t=$((after - before)) -v hz="$(getconf CLK_TCK)" -v s="$start" -v e="$end" \
        'BEGIN { printf "tuner, CPU share of one core: %.2f %%\n", t / hz / (e - s) * 100 }'
    awk '/VmHWM/ { printf "tuner, peak resident memory:  %.1f MB\n", $2 / 1024 }' "/proc/$tuner_pid/status"
    kill "$tuner_pid"
    wait "$tuner_pid" 2>/dev/null || true
    tuner_pid=

    (cd "$dir" && "$build/bench/live_tuner" "$seconds")
}

measure guitar "Guitar (standard E)"
measure piano "Piano (88 keys"
