#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# tests/install.sh BUILD_DIR: installs the built tuner under a scratch prefix,
# and again under a scratch DESTDIR, and checks the desktop entry, that the
# build tree is left alone, and that the installed program finds its catalogue
# when started from any folder.
set -euo pipefail
build=$(realpath "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
touch "$scratch/before"

prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
entry=$prefix/share/applications/strobe-tuner.desktop
[ -x "$prefix/bin/strobe-tuner" ] || fail "no program in bin/"
[ -f "$prefix/share/strobe-tuner/instruments.xml" ] || fail "no catalogue in share/strobe-tuner/"
[ -f "$prefix/share/strobe-tuner/temperaments/werckmeister3.scl" ] \
    || fail "no temperaments in share/strobe-tuner/temperaments/"
[ -f "$entry" ] || fail "no desktop entry"
grep -qx "Exec=$prefix/bin/strobe-tuner" "$entry" || { cat "$entry" >&2; fail "the entry does not start the installed program"; }
! grep -q '^Path=' "$entry" || fail "the entry still names a working directory"
grep -qx "$entry" "$build/install_manifest.txt" || fail "the entry is not in the install manifest"

# A package's staging tree: the final prefix, under DESTDIR.
DESTDIR=$scratch/stage cmake --install "$build" --prefix /usr >/dev/null
grep -qx 'Exec=/usr/bin/strobe-tuner' "$scratch/stage/usr/share/applications/strobe-tuner.desktop" \
    || fail "under DESTDIR the entry does not name /usr/bin/strobe-tuner"
written=$(find "$build" -maxdepth 1 -newer "$scratch/before" -name '*.desktop')
[ -z "$written" ] || fail "installing wrote into the build tree: $written"

# Started from an empty folder, with no catalogue of the user's, the installed
# program reads the one in share/; it says "Failed to read configuration." if not.
mkdir "$scratch/elsewhere"
output=$(cd "$scratch/elsewhere" && XDG_CONFIG_HOME=$scratch/config QT_QPA_PLATFORM=offscreen \
         timeout 3 "$prefix/bin/strobe-tuner" 2>/dev/null || true)
[ -z "$output" ] || fail "started elsewhere, the installed program said: $output"
echo "1 passed, 0 failed"
