#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# tests/temperament_live.sh PROGRAM READ_DISCS: the built program on a private
# X server beside the private PulseAudio server (run it through
# audio/with-pulse.sh), started with a saved choice of quarter-comma meantone
# and a one-disc E4 instrument. A tone at meantone's E4, a pure 5/4 above C4
# with A4 at 440 Hz (328.977 Hz), must hold the disc still; a tone at equal
# temperament's E4 (329.628 Hz), 0.65 Hz sharp of that target, must turn it.
# Slowly enough that the looks below, a quarter to half a second apart, see
# it turn by less than half a turn between two of them.
set -euo pipefail
program=$(realpath "$1")
read_discs=$(realpath "$2")
here=$(realpath "$(dirname "$0")")
source "$here/audio/live.sh"
begin_private_display

fail() { echo "FAIL: $*" >&2; cat "$work"/tuner.{out,err} >&2 || true; exit 1; }

# The angle, in degrees, of the disc's one-lobe pattern: where its bright
# half points; "none" while the picture does not hold exactly one disc.
disc_angle() {
    import -window root "$work/screen.png"
    "$read_discs" "$work/screen.png" >"$work/discs"
    if [ "$(wc -l <"$work/discs")" -ne 1 ]; then echo none; return; fi
    awk '{ for (i = 4; i <= NF; ++i) { a = (i - 3.5) * 2 * 3.14159265 / 24; c += $i * cos(a); s += $i * sin(a) }
           printf "%.0f\n", atan2(s, c) * 180 / 3.14159265 }' "$work/discs"
}

# moves HERTZ: plays the tone and prints the median, in degrees, of how far
# the pattern moved in each of seven steps between eight looks at uneven
# times. The median, since a hiccup in the sound may shift a still pattern
# once or twice.
moves() {
    play_tone "$1" 20
    sleep 3
    local angles=() pause
    for pause in 0.13 0.29 0.17 0.41 0.23 0.37 0.11 0; do
        angles+=("$(disc_angle)")
        sleep "$pause"
    done
    kill "$player_pid"; wait "$player_pid" 2>/dev/null || true; player_pid=
    echo "$1 Hz: angles ${angles[*]}" >&2
    case " ${angles[*]} " in *" none "*) echo none; return;; esac
    printf '%s\n' "${angles[@]}" \
        | awk 'NR > 1 { d = $1 - last; while (d > 180) d -= 360; while (d < -180) d += 360; print (d < 0 ? -d : d) }
               { last = $1 }' \
        | sort -n | sed -n 4p
}

mkdir -p "$work/temperaments" "$work/config/strobe-tuner"
cp "$here/../data/temperaments/"*.scl "$work/temperaments/"
printf '[General]\ninstrument=E4\ntemperament=meantone-quarter-comma.scl\n' >"$work/config/strobe-tuner/strobe-tuner.conf"
# A catalogue whose second instrument is one E4 disc, so the picture holds no
# other; the saved choice, not the first entry, must bring it up.
printf '<instruments><instrument name="Guitar"><tr><td>E2</td></tr></instrument>
<instrument name="E4"><tr><td>E4</td></tr></instrument></instruments>\n' >"$work/instruments.xml"
(cd "$work" && exec env XDG_CONFIG_HOME="$work/config" "$program") >"$work/tuner.out" 2>"$work/tuner.err" &
tuner_pid=$!
# Slow builds (the sanitizers') take a while to show the window.
for _ in $(seq 60); do
    kill -0 "$tuner_pid" 2>/dev/null || fail "the tuner ended early"
    [ "$(disc_angle)" = none ] || break
    sleep 0.5
done
[ "$(disc_angle)" != none ] || fail "the window does not show the one E4 disc"

still=$(moves 328.977)
turning=$(moves 329.628)
[ "$still" != none ] && [ "$turning" != none ] || fail "the disc went out of the picture"
echo "the pattern moved by a median $still degrees a step under meantone's E4, $turning under equal's E4"
[ "$still" -le 15 ] || fail "the disc turns under a tone at its meantone target"
[ "$turning" -ge 45 ] || fail "the disc stands still under a tone 0.65 Hz from its target"
echo "1 passed, 0 failed"
