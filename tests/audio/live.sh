# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the scripts that run the tuner on a private X server with live
# input from the private PulseAudio server (with-pulse.sh beside this file):
# the live tests and the live benchmarks.

# start_xvfb DIR: starts Xvfb with a white 1024x768 screen, exports DISPLAY and
# sets xvfb_pid; the caller stops it (kill "$xvfb_pid").
start_xvfb() {
    local dir=$1
    Xvfb -displayfd 3 -screen 0 1024x768x24 -wr -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -s "$dir/display" ] && break
        sleep 0.1
    done
    if [ ! -s "$dir/display" ]; then
        echo "Xvfb did not start:" >&2
        cat "$dir/xvfb.log" >&2
        return 1
    fi
    export DISPLAY=:$(cat "$dir/display")
    export QT_QPA_PLATFORM=xcb
}

# start_tuner DIR PROGRAM [VAR=VALUE | -u VAR]...: starts PROGRAM in DIR beside a
# copy of the shipped catalogue, its environment changed as env(1) would; its
# output goes to DIR/tuner.out and DIR/tuner.err. Sets tuner_pid.
start_tuner() {
    local dir=$1 program=$2
    shift 2
    cp "$(dirname "${BASH_SOURCE[0]}")/../../data/instruments.xml" "$dir/"
    (cd "$dir" && exec env "$@" "$program") >"$dir/tuner.out" 2>"$dir/tuner.err" &
    tuner_pid=$!
}

# play_tone HERTZ SECONDS: plays a sine into the private PulseAudio server's
# sink in real time, as a sound card would deliver it; sets player_pid.
play_tone() {
    sox -q -n -r 22050 -c 1 -e floating-point -b 32 -t raw - synth "$2" sine "$1" vol 0.7 \
        | pacat --playback --device="${TUNER_PULSE_SINK:-nullsink}" --raw --format=float32le \
            --rate=22050 --channels=1 --latency-msec=20 &
    player_pid=$!
}

# begin_private_display: makes a scratch directory $work and starts Xvfb; on
# exit stops it, any tuner whose process id is in $tuner_pid and any player in
# $player_pid, and removes $work.
begin_private_display() {
    work=$(mktemp -d)
    xvfb_pid=
    player_pid=
    tuner_pid=
    trap end_live_run EXIT
    start_xvfb "$work"
}

# begin_live_run SECONDS: begin_private_display, with a 110.3 Hz tone lasting SECONDS.
begin_live_run() {
    begin_private_display
    play_tone 110.3 "$1"
}

end_live_run() {
    local pid
    for pid in $tuner_pid $player_pid $xvfb_pid; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}

# catalogue_starting_with NAME: the shipped catalogue's instrument whose name
# starts with NAME, alone in an instrument file, on standard output.
catalogue_starting_with() {
    echo '<instruments>'
    awk -v name="$1" 'index($0, "<instrument name=\"" name) { keep = 1 } keep { print } keep && /<\/instrument>/ { exit }' \
        "$(dirname "${BASH_SOURCE[0]}")/../../data/instruments.xml"
    echo '</instruments>'
}
