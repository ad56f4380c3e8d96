#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# fuzz/run.sh BUILD_DIR [SECONDS]: runs each fuzz target for SECONDS (60 by
# default) from the committed seeds; fails on a crash, a leak, or an input
# that takes longer than a second. New inputs go to a scratch corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
seconds=${2:-60}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

run() {
    local target=$1; shift
    mkdir -p "$scratch/$target"
    echo "fuzzing $target for $seconds s"
    (cd "$scratch" && "$OLDPWD/$build/fuzz/$target" -max_total_time="$seconds" -timeout=1 \
        -rss_limit_mb=2048 -artifact_prefix="$scratch/$target-" -print_final_stats=1 \
        "$scratch/$target" "$@" >"$scratch/$target.log" 2>&1) || {
        tail -n 40 "$scratch/$target.log" >&2
        echo "$target failed; the input that failed:" >&2
        for crash in "$scratch/$target"-*; do [ -e "$crash" ] && base64 "$crash" >&2; done
        return 1
    }
    grep -E '^stat::(number_of_executed_units|new_units_added)' "$scratch/$target.log" || true
}

run fuzz_notename "$PWD/fuzz/seeds/notenames"
run fuzz_instruments "$PWD/tests/fixtures" "$PWD/data"
run fuzz_temperament "$PWD/fuzz/seeds/scales" "$PWD/data/temperaments"
run fuzz_stiffness "$PWD/fuzz/seeds/stiffness" -dict="$PWD/fuzz/stiffness.dict"
run fuzz_choices "$PWD/fuzz/seeds/choices" -dict="$PWD/fuzz/choices.dict"
