# Sourced by the scripts that run the tuner on a private X server.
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

# play_tone HERTZ SECONDS: plays a sine into the private PulseAudio server's
# sink in real time, as a sound card would deliver it; sets player_pid.
play_tone() {
    sox -q -n -r 22050 -c 1 -e floating-point -b 32 -t raw - synth "$2" sine "$1" vol 0.7 \
        | pacat --playback --device="${TUNER_PULSE_SINK:-nullsink}" --raw --format=float32le \
            --rate=22050 --channels=1 --latency-msec=20 &
    player_pid=$!
}
