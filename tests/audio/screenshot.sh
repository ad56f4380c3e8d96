#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# tests/audio/screenshot.sh PROGRAM OUTPUT.png [SECONDS]
# Starts the tuner on a private X server (Xvfb) from a directory holding the
# shipped instruments.xml, lets it listen for SECONDS (4 by default), saves a
# picture of its window to OUTPUT.png and ends it by its process id.
# For live discs, run it beside the private PulseAudio server with a tone
# playing into it, as tests/smoke.sh does.
set -euo pipefail
program=$(realpath "$1")
output=$(realpath -m "$2")
seconds=${3:-4}
here=$(realpath "$(dirname "$0")")

# A white screen, so the window is all that is not white.
source "$here/live.sh"
begin_private_display

start_tuner "$work" "$program"
sleep "$seconds"
kill -0 "$tuner_pid" 2>/dev/null || { echo "the tuner ended early:" >&2; cat "$work"/tuner.{out,err} >&2; exit 1; }
import -window root "$work/screen.png"
convert "$work/screen.png" -trim +repage "$output"
kill "$tuner_pid"
wait "$tuner_pid" 2>/dev/null || true
tuner_pid=
