#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# tests/configure.sh SOURCE_DIR: configures the project in a scratch directory
# as if Google Benchmark were not installed. It must go on without the
# micro-benchmarks and say so once.
set -euo pipefail
source=$1
build=$(mktemp -d)
trap 'rm -rf "$build"' EXIT
fail() { echo "FAIL: $*" >&2; cat "$build/configure.log" >&2; exit 1; }
cmake -S "$source" -B "$build" -DTUNER_TESTS=OFF -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
    >"$build/configure.log" 2>&1 || fail "configuring without Google Benchmark failed"
said=$(grep -c "Google Benchmark" "$build/configure.log" || true)
[ "$said" -eq 1 ] || fail "said $said times that Google Benchmark is missing, not once"
echo "1 passed, 0 failed"
