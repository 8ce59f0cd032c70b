#!/usr/bin/env bash
# Installs what is missing, builds every target under AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test; then runs the threaded
# tests again under ThreadSanitizer; then builds and checks the Debian package.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test
jobs=$(nproc)

cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=address -DQIB_BUILD_BENCH=ON
cmake --build build/asan -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build/asan --output-on-failure -j "$jobs" --timeout 300

cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=thread -DQIB_BUILD_MSGCONFIG=OFF
cmake --build build/tsan -j "$jobs"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build/tsan --output-on-failure -j "$jobs" -L threaded --timeout 300

# The Debian package: built from a Release build of what it holds, its file list, conffiles and
# search paths checked, the installed host run on the configuration it ships.
bash scripts/package.sh build/pkg
