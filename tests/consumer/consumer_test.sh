#!/usr/bin/env bash
# The library used from outside, as a consumer would, all three ways in:
#   consumer_test.sh SOURCE_DIR BUILD_DIR find_package|pkg-config|subdirectory
# find_package and pkg-config install BUILD_DIR into a temporary prefix and
# build examples/spin against it (find_package as a C++17 project, to show the
# C++20 requirement is handed on); subdirectory builds tests/consumer/parent,
# which has its own target "runtime" and its own runtime/image.h. Each runs
# the program headless for a few frames.
set -euo pipefail
source_dir=$(cd "$1" && pwd)
build_dir=$(cd "$2" && pwd)
mode=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
quiet() { "$@" >"$tmp/log" 2>&1 || { cat "$tmp/log" >&2; fail "$* failed"; }; }
run_spin() { VRELL_HEADLESS=3 "$1" "$source_dir/intensity.bmp" || fail "$1 ended with status $?"; }

case "$mode" in
  find_package)
    quiet cmake --install "$build_dir" --prefix "$tmp/prefix"
    quiet cmake -S "$source_dir/examples/spin" -B "$tmp/spin" -DCMAKE_PREFIX_PATH="$tmp/prefix" -DCMAKE_CXX_STANDARD=17
    quiet cmake --build "$tmp/spin"
    run_spin "$tmp/spin/spin"
    ;;
  pkg-config)
    quiet cmake --install "$build_dir" --prefix "$tmp/prefix"
    pc_dir=$(dirname "$(find "$tmp/prefix" -name vrell.pc | head -n1)")
    [[ -f "$pc_dir/vrell.pc" ]] || fail "no vrell.pc installed"
    export PKG_CONFIG_PATH="$pc_dir"
    flags=$(pkg-config --cflags --libs vrell) || fail "pkg-config vrell failed"
    # shellcheck disable=SC2086 # the flags are words
    quiet c++ -o "$tmp/spin" "$source_dir/examples/spin/spin.cpp" $flags
    # A shared library in a prefix of its own is found as a user would find
    # it: through the loader's path (the flags carry no run path).
    libdir=$(pkg-config --variable=libdir vrell)
    LD_LIBRARY_PATH="$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" run_spin "$tmp/spin"
    ;;
  subdirectory)
    quiet cmake -S "$source_dir/tests/consumer/parent" -B "$tmp/parent" -DVRELL_SOURCE_DIR="$source_dir"
    # The parent sets no build type: the library says, in one line, that it is built without optimisation.
    notices=$(grep -c 'built without optimisation' "$tmp/log" || true)
    [[ "$notices" == 1 ]] || fail "configuring without a build type printed $notices lines about optimisation, not 1"
    quiet cmake --build "$tmp/parent" -j4
    build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$tmp/parent/CMakeCache.txt")
    [[ -z "$build_type" ]] || fail "the parent's build type became '$build_type'"
    [[ ! -e "$tmp/parent/intensity.bmp" ]] || fail "the library wrote intensity.bmp into the parent's build root"
    for option in TESTS BENCH DEMO TOOLS EXAMPLES INSTALL; do
      grep -q "^VRELL_$option:BOOL=OFF$" "$tmp/parent/CMakeCache.txt" || fail "VRELL_$option is not off in a subproject"
    done
    tests=$(ctest --test-dir "$tmp/parent" -N | sed -n 's/^Total Tests: //p')
    [[ "$tests" == 1 ]] || fail "the parent's ctest lists $tests tests, not its own 1"
    quiet ctest --test-dir "$tmp/parent" --no-tests=error
    run_spin "$tmp/parent/spin"
    ;;
  *) fail "unknown mode $mode" ;;
esac
echo "consumer $mode: built and ran"
