#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# tests/quiet.sh PROGRAM pulse|bare: the built program, started as a user
# would on a private X server, must keep the terminal quiet.
#   pulse  beside the private PulseAudio server (run through audio/with-pulse.sh):
#          nothing at all on standard error
#   bare   with the system's own ALSA configuration and no sound server to
#          reach: nothing on standard error but our own "PortAudio error: " lines
# Prints the number of lines and the lines themselves.
set -euo pipefail
program=$(realpath "$1")
mode=$2
here=$(realpath "$(dirname "$0")")
source "$here/audio/live.sh"
begin_private_display

environment=()
if [ "$mode" = bare ]; then
    # An empty home and runtime directory: no sound server is found there,
    # and none may be started for us.
    mkdir -m 700 "$work/runtime" "$work/home"
    printf 'autospawn = no\n' >"$work/client.conf"
    environment=(-u ALSA_CONFIG_PATH -u PULSE_SERVER -u PULSE_RUNTIME_PATH
                 XDG_RUNTIME_DIR="$work/runtime" HOME="$work/home"
                 PULSE_CLIENTCONFIG="$work/client.conf")
fi

start_tuner "$work" "$program" "${environment[@]}"
sleep 4
kill -0 "$tuner_pid" 2>/dev/null || { echo "FAIL: the tuner ended early" >&2; cat "$work/tuner.err" >&2; exit 1; }
kill "$tuner_pid"
wait "$tuner_pid" 2>/dev/null || true
tuner_pid=

lines=$(wc -l <"$work/tuner.err")
echo "$mode: $lines lines on standard error"
cat "$work/tuner.err"
case $mode in
pulse) foreign=$(cat "$work/tuner.err") ;;
bare) foreign=$(grep -v '^PortAudio error: ' "$work/tuner.err" || true) ;;
*) echo "usage: $0 PROGRAM pulse|bare" >&2; exit 2 ;;
esac
if [ -n "$foreign" ]; then
    echo "FAIL: the terminal got lines that are not ours" >&2
    exit 1
fi
echo "1 passed, 0 failed"
