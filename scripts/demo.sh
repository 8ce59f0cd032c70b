#!/bin/sh
# The EY3600 driver against the router 291 simulator: the simulator serves example stations on a
# pseudo-terminal, the qibcore host loads ey36link on it and prints every gate value that changes.
#   scripts/demo.sh [--run-for SECONDS]
# Environment: BUILD (build directory, default build/demo), DEMO_DIR (data directory, default
# /tmp/qib-demo).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build/demo}
data=${DEMO_DIR:-/tmp/qib-demo}

if [ ! -x "$build/bin/qibcore" ] || [ ! -x "$build/bin/ey36_demo_router" ] ||
   [ -z "$(find "$build" -name 'libey36link.so' -print -quit 2>/dev/null)" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DQIB_BUILD_TESTS=OFF -DQIB_BUILD_MSGCONFIG=OFF >/dev/null
  ninja -C "$build" qibcore_host ey36link ey36_demo_router
fi

mkdir -p "$data"
for f in qibcore.def qibcore.gates vpiS3601.int vpis3601.dat; do
  cp "$root/examples/ey36/$f" "$data/$f"
done
printf '# written by demo.sh\nCOM1 = %s/ttyR291\n' "$data" > "$data/ports.map"

"$build/bin/ey36_demo_router" "$root/examples/ey36/stations.txt" "$data/ttyR291" \
  > "$data/router.out" &
router=$!
trap 'kill "$router" 2>/dev/null || true; wait "$router" 2>/dev/null || true' EXIT
trap 'exit 130' INT TERM

# The host may start once the simulator has linked its terminal.
tries=0
until [ -L "$data/ttyR291" ]; do
  tries=$((tries + 1))
  if [ "$tries" -gt 100 ] || ! kill -0 "$router" 2>/dev/null; then
    echo "demo.sh: the simulator did not start" >&2
    exit 1
  fi
  sleep 0.1
done

"$build/bin/qibcore" --data "$data" --no-input "$@"
