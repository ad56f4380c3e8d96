#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Remakes docs/screenshot.png from the built program (./dev.sh test builds it):
# the guitar's discs listening to a 110 Hz tone, the A2 disc standing still.
set -euo pipefail
cd "$(dirname "$0")/.."
exec tests/audio/with-pulse.sh tests/smoke.sh build/strobe-tuner build/tests/read_discs docs/screenshot.png
