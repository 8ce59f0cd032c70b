#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given number of seconds
# (default 60), one after another or a few at a time (FUZZ_JOBS, default 1).
#   scripts/fuzz.sh 600                  every target 10 minutes
#   scripts/fuzz.sh 60 ey36_init_file    one target
# New inputs go to build/fuzz/corpus/NAME; a crash leaves build/fuzz/crash-NAME-* and a non-zero
# exit. Copy a reproducer into fuzz/corpus/NAME/ so that ctest replays it from then on.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
bash scripts/setup.sh
build=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSANITIZE=address -DQIB_BUILD_FUZZ=ON -DQIB_BUILD_TESTS=OFF -DQIB_BUILD_MSGCONFIG=ON >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$build"/fuzz/*_fuzz; do targets+=("$(basename "${f%_fuzz}")"); done
fi
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run() {
  local name=$1 work="$build/corpus/$1"
  mkdir -p "$work"
  if "$build/fuzz/${name}_fuzz" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$build/crash-$name-" "$work" "fuzz/corpus/$name" \
      >"$build/$name.log" 2>&1; then
    echo "$name: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$build/$name.log" |
      grep -o '[0-9]*$') runs in ${seconds}s, no finding"
  else
    echo "$name: FINDING, see $build/$name.log"
    return 1
  fi
}
status=0
jobs=${FUZZ_JOBS:-1}
for name in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || status=1; done
  run "$name" &
done
while [ "$(jobs -rp | wc -l)" -gt 0 ]; do wait -n || status=1; done
exit $status
