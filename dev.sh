#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up a Debian 12 machine for the tuner, builds it, and runs it, packages
# it or runs its tests.
#   ./dev.sh run      install what building needs, build, start the tuner
#   ./dev.sh package  install what packaging needs too, build the Debian
#                     package from a Release build, print its path
#   ./dev.sh test     install what the tests need too, build, run every test,
#                     build and check the package, then run the tests again
#                     built with the address and undefined-behaviour
#                     sanitizers, the threaded ones with the thread sanitizer,
#                     then fuzz the parsers for a minute each
set -euo pipefail
cd "$(dirname "$0")"

# Building and starting the tuner. Nothing here may bring a sound server: on a
# desktop, a second one fights the desktop's own for the sound socket.
run_packages=(
    cmake ninja-build g++ pkg-config qt6-base-dev portaudio19-dev libfftw3-dev libasound2-dev libjack-jackd2-dev
)
# CPack's dependency scan for the package.
package_packages=(dpkg-dev file)
# The tests: a private PulseAudio server and X server, tone and picture tools,
# sampled instruments, clang for fuzzing, the package checkers, and a font for
# the labels.
test_packages=(
    libbenchmark-dev pulseaudio pulseaudio-utils libasound2-plugins sox fluidsynth fluid-soundfont-gm
    xvfb xauth x11-utils python3-xlib
    imagemagick clang libclang-rt-14-dev fonts-dejavu-core lintian desktop-file-utils appstream
)

# installed PACKAGE
installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

# install_missing PACKAGE...
install_missing() {
    local missing=() package
    for package in "$@"; do
        installed "$package" || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Installing pulseaudio enables its user services for every user; beside
# pipewire-pulse, both would fight for the session's sound socket at the next
# login. The tests start a server of their own and need neither service.
mask_pulseaudio_services() {
    pgrep -x pipewire-pulse >/dev/null || installed pipewire-pulse || return 0
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    if "${sudo[@]}" systemctl --global mask pulseaudio.service pulseaudio.socket >/dev/null 2>&1; then
        echo "Masked the pulseaudio user services for every user, so they leave pipewire-pulse alone."
    else
        echo "Could not mask the pulseaudio user services: run sudo systemctl --global mask pulseaudio.service pulseaudio.socket"
    fi
}

# build DIR [CMAKE OPTIONS...] [-- TARGETS...]
build() {
    local dir=$1; shift
    local options=() targets=()
    while [ $# -gt 0 ] && [ "$1" != -- ]; do options+=("$1"); shift; done
    [ $# -gt 0 ] && shift && targets=(--target "$@")
    cmake -S . -B "$dir" -G Ninja "${options[@]}" >/dev/null
    cmake --build "$dir" "${targets[@]}"
}

# make_package: the Release build under Debian's build flags, packaged by
# CPack into build-package/; sets deb to the package's path.
make_package() {
    local flags=(env DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get)
    # CMake reads no CPPFLAGS; the build type's -O3 comes after these and wins.
    CXXFLAGS="$("${flags[@]}" CPPFLAGS) $("${flags[@]}" CXXFLAGS)" LDFLAGS=$("${flags[@]}" LDFLAGS) \
        build build-package -DCMAKE_BUILD_TYPE=Release -DTUNER_TESTS=OFF -DTUNER_BENCHMARKS=OFF
    rm -f build-package/*.deb
    (cd build-package && cpack >/dev/null)
    deb=$(echo build-package/strobe-tuner_*.deb)
    [ -f "$deb" ]
}

case "${1:-}" in
run)
    install_missing "${run_packages[@]}"
    build build -DTUNER_BENCHMARKS=OFF -- strobe-tuner
    cd build && exec ./strobe-tuner
    ;;
package)
    install_missing "${run_packages[@]}" "${package_packages[@]}"
    make_package
    echo "$deb"
    ;;
test)
    had_pulseaudio=false
    ! installed pulseaudio || had_pulseaudio=true
    install_missing "${run_packages[@]}" "${package_packages[@]}" "${test_packages[@]}"
    $had_pulseaudio || mask_pulseaudio_services
    build build -DTUNER_BENCHMARKS=ON
    ctest --test-dir build --output-on-failure
    make_package
    tests/audio/with-pulse.sh tests/package.sh "$deb"
    # The same tests again under AddressSanitizer (with leak checking) and
    # UndefinedBehaviorSanitizer: any report fails the run.
    build build-asan -DTUNER_SANITIZE=address,undefined,float-cast-overflow -DTUNER_BENCHMARKS=OFF
    ctest --test-dir build-asan --output-on-failure
    # The tests where audio crosses threads, under ThreadSanitizer.
    build build-tsan -DTUNER_SANITIZE=thread -DTUNER_BENCHMARKS=OFF -- tst_listener tst_listener_live tst_endtoend
    # die_after_fork=0: the live tests ask the sound server through a child process.
    TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp die_after_fork=0" \
        ctest --test-dir build-tsan --output-on-failure -R '^tst_(listener|listener_live|endtoend)$'
    # A bounded minute of fuzzing for each parser.
    build build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DTUNER_FUZZ=ON -DTUNER_TESTS=OFF \
        -DTUNER_BENCHMARKS=OFF -DTUNER_SANITIZE=address,undefined
    fuzz/run.sh build-fuzz 60
    ;;
*)
    echo "usage: $0 run|package|test" >&2
    exit 2
    ;;
esac
