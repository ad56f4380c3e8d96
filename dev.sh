#!/usr/bin/env bash
# Sets up a Debian 12 machine for the tuner, builds it, and runs it or its tests.
#   ./dev.sh run    install what is missing, build, start the tuner
#   ./dev.sh test   install what is missing, build, run every test, then run
#                   them again built with the address and undefined-behaviour
#                   sanitizers, the threaded ones with the thread sanitizer,
#                   then fuzz the parsers for a minute each
set -euo pipefail
cd "$(dirname "$0")"

packages=(
    cmake ninja-build g++ pkg-config qt6-base-dev portaudio19-dev libbenchmark-dev
    pulseaudio pulseaudio-utils libasound2-plugins sox xvfb xauth imagemagick
    clang libclang-rt-14-dev fonts-dejavu-core
)

install_missing() {
    local missing=()
    for package in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' \
            || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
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

case "${1:-}" in
run)
    install_missing
    build build
    cd build && exec ./strobe-tuner
    ;;
test)
    install_missing
    build build
    ctest --test-dir build --output-on-failure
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
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
