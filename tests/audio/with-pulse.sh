#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# with-pulse.sh CMD [ARGS...]
# Runs CMD beside a private PulseAudio server whose only sink is a silent
# 22050 Hz mono null sink, then stops the server and exits with CMD's code.
# CMD sees, through ALSA's pulse plugin:
#   default        the default source, the null sink's monitor
#   tuner_monitor  the same monitor again, so device switching can be tried
# and TUNER_PULSE_SINK names the sink to play into (e.g. with pacat);
# TUNER_PULSE_PID is the server's process id, and TUNER_PULSE_RESTART a command
# that runs a new server on the same socket in the foreground, for a test that
# brings the sound back after taking it away (the test stops that server).
# Everything lives in a private directory, so the real home, a running
# desktop server and the system ALSA configuration are left alone.
set -euo pipefail

if [ $# -eq 0 ]; then
    echo "usage: $0 CMD [ARGS...]" >&2
    exit 2
fi

for tool in pulseaudio pactl; do
    if ! command -v "$tool" >/dev/null; then
        echo "with-pulse.sh: $tool is not installed (packages pulseaudio pulseaudio-utils)" >&2
        exit 1
    fi
done

dir=$(mktemp -d "${TMPDIR:-/tmp}/tuner-pulse.XXXXXX")
chmod 700 "$dir"
server_pid=
watchdog_pid=
cmd_pid=

# Players and restarted servers left behind by CMD: processes that carry our private runtime
# directory in their environment, which only our own descendants do.
leftover_players() {
    local environ pid
    for environ in /proc/[0-9]*/environ; do
        pid=${environ#/proc/}
        pid=${pid%/environ}
        case $(cat "/proc/$pid/comm" 2>/dev/null) in
            pacat | paplay | parec | parecord | pulseaudio) ;;
            *) continue ;;
        esac
        if tr '\0' '\n' 2>/dev/null <"$environ" | grep -qxF "XDG_RUNTIME_DIR=$dir/runtime"; then
            echo "$pid"
        fi
    done
}

# stop_gently PID: asks a process to end, and ends it after five seconds.
stop_gently() {
    local pid=$1
    [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || return 0
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
}

cleanup() {
    local code=$?
    trap - EXIT INT TERM
    local pid
    # Stopped by a signal: CMD goes first, given a few seconds to finish.
    stop_gently "$cmd_pid"
    for pid in $(leftover_players); do
        kill -KILL "$pid" 2>/dev/null || true
    done
    if [ -n "$watchdog_pid" ]; then
        kill -TERM "$watchdog_pid" 2>/dev/null || true
        wait "$watchdog_pid" 2>/dev/null || true
    fi
    stop_gently "$server_pid"
    [ -z "$server_pid" ] || wait "$server_pid" 2>/dev/null || true
    if [ "$code" -ne 0 ] && [ -s "$dir/server.log" ]; then
        echo "with-pulse.sh: PulseAudio said:" >&2
        cat "$dir/server.log" >&2
    fi
    rm -rf "$dir"
    exit "$code"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

export XDG_RUNTIME_DIR=$dir/runtime
export HOME=$dir/home
export XDG_CONFIG_HOME=$HOME/.config
export PULSE_RUNTIME_PATH=$XDG_RUNTIME_DIR/pulse
export PULSE_STATE_PATH=$dir/state
export PULSE_CLIENTCONFIG=$dir/client.conf
unset PULSE_SERVER PULSE_SINK PULSE_SOURCE
mkdir -p -m 700 "$XDG_RUNTIME_DIR" "$HOME" "$XDG_CONFIG_HOME" "$PULSE_STATE_PATH"

# Clients must never start a server of their own behind our back. Memfd stays
# on: without it the client maps and unmaps the server's 64 MB pool for every
# chunk it receives, which would make the tuner look three times as costly.
# The server may then log a harmless "non-registered memfd" fallback
# (PulseAudio issue 824); its log is shown only when something fails.
printf 'autospawn = no\n' > "$PULSE_CLIENTCONFIG"

cat > "$dir/server.pa" <<'PA'
load-module module-native-protocol-unix
load-module module-null-sink sink_name=nullsink rate=22050 format=float32le channels=1
set-default-source nullsink.monitor
PA

# PortAudio lists every top-level pcm of this file as a device (no hint
# blocks needed), after probing that it opens.
cat > "$dir/asound.conf" <<'ALSA'
pcm.!default {
    type pulse
}
ctl.!default {
    type pulse
}
pcm.tuner_monitor {
    type pulse
    device "nullsink.monitor"
}
ALSA

cat > "$dir/server.sh" <<SERVER
#!/bin/sh
exec pulseaudio -n -F "$dir/server.pa" --daemonize=no --exit-idle-time=-1 \\
    --use-pid-file=no --disallow-exit --log-target=stderr --log-level=error
SERVER
chmod +x "$dir/server.sh"
"$dir/server.sh" >"$dir/server.log" 2>&1 &
server_pid=$!

# Should this script itself be killed outright (say, by a test timeout), its
# traps never run; this watchdog then stops CMD and the server and removes
# the directory in their place. It waits with read's time-out on a pipe
# nobody writes to, which spawns no process that could outlive it.
mkfifo "$dir/never"
(
    trap - EXIT INT TERM
    set +e
    exec 3<>"$dir/never"
    while kill -0 "$$" 2>/dev/null; do
        read -r -t 1 -u 3
    done
    if [ -s "$dir/cmd.pid" ]; then
        kill -TERM "$(cat "$dir/cmd.pid")" 2>/dev/null
        read -r -t 2 -u 3
    fi
    kill -KILL "$server_pid" 2>/dev/null
    for pid in $(leftover_players); do
        kill -KILL "$pid" 2>/dev/null
    done
    rm -rf "$dir"
) >/dev/null 2>&1 &
watchdog_pid=$!

ready=
for _ in $(seq 100); do
    if pactl info >/dev/null 2>&1; then
        ready=1
        break
    fi
    if ! kill -0 "$server_pid" 2>/dev/null; then
        break
    fi
    sleep 0.1
done
if [ -z "$ready" ]; then
    echo "with-pulse.sh: the private PulseAudio server did not come up within 10 s" >&2
    exit 1
fi

# CMD runs in the background (keeping our standard input) so that a signal
# to this script is handled at once rather than after CMD ends.
# PortAudio also looks for a JACK server; it must never start one.
# TUNER_PULSE_PID lets a test take the server away, as a vanishing device would.
JACK_NO_START_SERVER=1 ALSA_CONFIG_PATH=$dir/asound.conf TUNER_PULSE_SINK=nullsink \
    TUNER_PULSE_PID=$server_pid TUNER_PULSE_RESTART=$dir/server.sh "$@" <&0 &
cmd_pid=$!
echo "$cmd_pid" >"$dir/cmd.pid"
code=0
wait "$cmd_pid" || code=$?
cmd_pid=
exit "$code"
