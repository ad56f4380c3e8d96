#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# tests/hostile.sh PROGRAM: the built program, started as a user would on a
# private X server, with a hostile file in each place it reads at start: a
# FIFO, a device, a link to either, a folder, a file no one may read, one far
# too large. Every start must show the window within 2 s, take under 100 MB
# more than a start among ordinary files, tell the file it passed over, and
# close within a second when asked. Prints each start's time and memory.
set -euo pipefail
program=$(realpath "$1")
here=$(realpath "$(dirname "$0")")
source "$here/audio/live.sh"
begin_private_display

# No sound server is reached: the start is about files, not devices.
mkdir -m 700 "$work/runtime" "$work/home"
printf 'autospawn = no\n' >"$work/client.conf"
quiet=(-u ALSA_CONFIG_PATH -u PULSE_SERVER -u PULSE_RUNTIME_PATH XDG_RUNTIME_DIR="$work/runtime"
       HOME="$work/home" PULSE_CLIENTCONFIG="$work/client.conf")
title="Strobe Tuner"
failures=0

window_shown() {
    xwininfo -root -children 2>/dev/null | grep -qF "\"$title\""
}

# run_start DIR CONFIG: starts the program in DIR with CONFIG as its config
# folder; sets shown_ms (-1 when the window did not show within 2 s) and peak_kb.
run_start() {
    local dir=$1 config=$2 started
    (cd "$dir" && exec env "${quiet[@]}" XDG_CONFIG_HOME="$config" "$program") >"$dir/tuner.out" 2>"$dir/tuner.err" &
    tuner_pid=$!
    started=$(date +%s%N)
    shown_ms=-1
    while [ $(( ($(date +%s%N) - started) / 1000000 )) -lt 2000 ]; do
        if window_shown; then
            shown_ms=$(( ($(date +%s%N) - started) / 1000000 ))
            break
        fi
        sleep 0.02
    done
    peak_kb=$(awk '/^VmHWM:/ { print $2 }' "/proc/$tuner_pid/status" 2>/dev/null || echo 0)
}

# close_tuner: asks the window to close; true when the program ended within a second.
close_tuner() {
    local ended=false
    "$here/closewindow.py" "$title" || true
    for _ in $(seq 50); do
        if ! kill -0 "$tuner_pid" 2>/dev/null; then ended=true; break; fi
        sleep 0.02
    done
    kill -9 "$tuner_pid" 2>/dev/null || true
    wait "$tuner_pid" 2>/dev/null || true
    tuner_pid=
    $ended
}

fresh() {
    rm -rf "$work/case"
    mkdir -p "$work/case/run" "$work/case/config/strobe-tuner"
    cp "$here/../data/instruments.xml" "$work/case/run/"
}

fresh
run_start "$work/case/run" "$work/case/config"
[ "$shown_ms" -ge 0 ] || { echo "FAIL: an ordinary start showed no window" >&2; cat "$work/case/run/tuner.err" >&2; exit 1; }
baseline_kb=$peak_kb
close_tuner || { echo "FAIL: an ordinary start did not close" >&2; exit 1; }
echo "ordinary start: window in $shown_ms ms, peak $((baseline_kb / 1024)) MB"

# make KIND PATH LIMIT: puts the hostile KIND at PATH, for a file whose limit is LIMIT bytes.
make() {
    local kind=$1 path=$2 limit=$3
    rm -rf "$path"
    mkdir -p "$(dirname "$path")"
    case $kind in
    fifo) mkfifo "$path" ;;
    link-to-fifo) mkfifo "$path.fifo" && ln -s "$path.fifo" "$path" ;;
    zero) mknod "$path" c 1 5 ;;
    link-to-zero) ln -s /dev/zero "$path" ;;
    urandom) mknod "$path" c 1 9 ;;
    link-to-urandom) ln -s /dev/urandom "$path" ;;
    folder) mkdir "$path" ;;
    unreadable) cp "$here/../data/instruments.xml" "$path" && chmod 000 "$path" ;;
    oversize) head -c $((limit + 1)) /dev/zero | tr '\0' ' ' >"$path" ;;
    esac
}

# Each place with the limit the tuner keeps for its kind of file.
places=(
    "run/instruments.xml $((4 * 1024 * 1024))"
    "config/strobe-tuner/instruments.xml $((4 * 1024 * 1024))"
    "run/temperaments/hostile.scl $((64 * 1024))"
    "config/strobe-tuner/temperaments/hostile.scl $((64 * 1024))"
    "config/strobe-tuner/strobe-tuner.conf $((1024 * 1024))"
    "config/strobe-tuner/stiffness.ini $((1024 * 1024))"
)
kinds=(fifo link-to-fifo link-to-zero link-to-urandom folder unreadable oversize)
# Device files of our own only where we may make them.
[ "$(id -u)" -eq 0 ] && kinds+=(zero urandom)

for entry in "${places[@]}"; do
    read -r place limit <<<"$entry"
    for kind in "${kinds[@]}"; do
        fresh
        make "$kind" "$work/case/$place" "$limit"
        run_start "$work/case/run" "$work/case/config"
        growth_mb=$(( (peak_kb - baseline_kb) / 1024 ))
        verdict=ok
        if [ "$shown_ms" -lt 0 ]; then
            verdict="FAIL: no window within 2 s"
        elif [ "$growth_mb" -ge 100 ]; then
            verdict="FAIL: $growth_mb MB more than an ordinary start"
        fi
        # A file that reads is no trouble; a folder of scales' name is no scale.
        told=true
        if [ "$kind" = unreadable ] && [ "$(id -u)" -eq 0 ]; then told=false; fi
        if [ "$kind" = folder ] && [[ $place == *.scl ]]; then told=false; fi
        if $told && [ "$verdict" = ok ] && ! grep -qF "$(basename "$place")" "$work/case/run/tuner.err"; then
            verdict="FAIL: nothing told about it"
        fi
        if ! close_tuner && [ "$verdict" = ok ]; then
            verdict="FAIL: did not close within a second"
        fi
        printf '%-48s %-16s window %5s ms  %+4d MB  %s\n' "$place" "$kind" "$shown_ms" "$growth_mb" "$verdict"
        if [ "$verdict" != ok ]; then
            failures=$((failures + 1))
            sed 's/^/    /' "$work/case/run/tuner.err" >&2
        fi
    done
done
[ "$failures" -eq 0 ] || { echo "$failures hostile starts failed" >&2; exit 1; }
echo "every hostile start showed its window, told the file and closed"
