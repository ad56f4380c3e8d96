#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# bench/live-cost.sh [BUILD_DIR] [SECONDS] [ROUNDS]
# What the tuner costs while it listens: the built program runs on a private X
# server, fed in real time by a private PulseAudio server playing a 110.3 Hz
# tone, for SECONDS (30 by default) after a 5 s warm-up, once with the six-string
# guitar and once with the 88-key piano. Prints the program's CPU use as a share
# of one core ((user + system) / wall) and its peak resident memory, then the
# same window measured from inside (bench/live_tuner), with how often each
# shown disc was repainted. A run with no disc at all comes first, for the cost
# of listening alone. The three take turns for ROUNDS rounds (1 by default),
# so a busy machine weighs on all alike; then the tone stops and the same
# rounds run again in silence.
set -euo pipefail
root=$(realpath "$(dirname "$0")/..")
build=$(realpath "${1:-$root/build}")
seconds=${2:-30}
rounds=${3:-1}
if [ -z "${TUNER_PULSE_SINK:-}" ]; then
    exec "$root/tests/audio/with-pulse.sh" "$0" "$build" "$seconds" "$rounds"
fi
source "$root/tests/audio/live.sh"
# Three cases a round, each run by two programs for a warm-up and SECONDS.
tone_seconds=$((rounds * 6 * (seconds + 5) + 10))
begin_live_run "$tone_seconds"

# ticks_of PID [THREAD]: user + system clock ticks of a process, or of those of
# its threads that carry the given name.
ticks_of() {
    local pid=$1 name=${2:-} total=0 task
    if [ -z "$name" ]; then
        awk '{ print $14 + $15 }' "/proc/$pid/stat"
        return
    fi
    for task in /proc/"$pid"/task/*; do
        [ "$(cat "$task/comm" 2>/dev/null)" = "$name" ] || continue
        total=$((total + $(awk '{ print $14 + $15 }' "$task/stat")))
    done
    echo "$total"
}

measure() {
    local label=$1 instrument=$2
    local dir=$work/$label
    mkdir -p "$dir"
    if [ -n "$instrument" ]; then
        catalogue_starting_with "$instrument" >"$dir/instruments.xml"
    else
        echo '<instruments><instrument name="No discs"/></instruments>' >"$dir/instruments.xml"
    fi
    echo "== $label ${instrument:+($instrument)}"

    (cd "$dir" && exec "$build/strobe-tuner") >"$dir/tuner.log" 2>&1 &
    tuner_pid=$!
    sleep 5
    local before start after end
    # libpulse's client thread, "threaded-ml", carries the sound to ALSA's pulse
    # plugin: the cost of that route, shown apart from the tuner's own threads.
    local route_before route_after
    before=$(ticks_of "$tuner_pid")
    route_before=$(ticks_of "$tuner_pid" threaded-ml)
    start=$(date +%s.%N)
    sleep "$seconds"
    after=$(ticks_of "$tuner_pid")
    route_after=$(ticks_of "$tuner_pid" threaded-ml)
    end=$(date +%s.%N)
    awk -v t=$((after - before)) -v r=$((route_after - route_before)) -v hz="$(getconf CLK_TCK)" \
        -v s="$start" -v e="$end" 'BEGIN {
            printf "tuner, CPU share of one core: %.2f %%, of which %.2f %% in libpulse'"'"'s client thread\n",
                   t / hz / (e - s) * 100, r / hz / (e - s) * 100 }'
    awk '/VmHWM/ { printf "tuner, peak resident memory:  %.1f MB\n", $2 / 1024 }' "/proc/$tuner_pid/status"
    kill "$tuner_pid"
    wait "$tuner_pid" 2>/dev/null || true
    tuner_pid=

    (cd "$dir" && "$build/bench/live_tuner" "$seconds")
}

# The window and the stream without a disc: what listening costs before any analysis or drawing.
each_round() {
    local sound=$1 round
    for round in $(seq "$rounds"); do
        measure "no discs, $sound, round $round" ""
        measure "guitar, $sound, round $round" "Guitar (standard E)"
        measure "piano, $sound, round $round" "Piano (88 keys"
    done
}
each_round tone
# The null sink's monitor carries exact zeros once the player is gone.
kill "$player_pid"
wait "$player_pid" 2>/dev/null || true
player_pid=
each_round silence
