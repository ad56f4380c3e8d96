#!/usr/bin/env bash
# tests/install.sh BUILD_DIR: installs the built tuner under a scratch prefix
# and checks that its desktop entry starts it where its catalogue lies.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
entry=$prefix/share/applications/strobe-tuner.desktop
fail() { echo "FAIL: $*" >&2; cat "$entry" >&2 || true; exit 1; }
[ -x "$prefix/bin/strobe-tuner" ] || fail "no program in bin/"
[ -f "$prefix/share/strobe-tuner/instruments.xml" ] || fail "no catalogue in share/strobe-tuner/"
grep -qx "Exec=$prefix/bin/strobe-tuner" "$entry" || fail "the entry does not start the installed program"
grep -qx "Path=$prefix/share/strobe-tuner" "$entry" || fail "the entry does not start in the catalogue's folder"
echo "1 passed, 0 failed"
