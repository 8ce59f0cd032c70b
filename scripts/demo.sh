#!/bin/sh
# The EY3600 driver against the router 291 simulator: the simulator serves example stations on a
# pseudo-terminal, the qibcore host loads ey36link on it and prints every gate value that changes.
# With --ey24 the EY2400 driver runs instead, against the Numotel simulator and its substations.
#   scripts/demo.sh [--ey24] [--run-for SECONDS]
# Environment: BUILD (build directory, default build/demo), DEMO_DIR (data directory, default
# /tmp/qib-demo, /tmp/qib-demo-ey24 with --ey24).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
driver=ey36
if [ "${1:-}" = "--ey24" ]; then
  driver=ey24
  shift
fi
bash "$root/scripts/setup.sh" demo
build=${BUILD:-$root/build/demo}
if [ "$driver" = ey24 ]; then
  data=${DEMO_DIR:-/tmp/qib-demo-ey24}
else
  data=${DEMO_DIR:-/tmp/qib-demo}
fi

# Incremental: a rebuild after an update costs only what changed.
[ -f "$build/build.ninja" ] ||
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQIB_BUILD_TESTS=OFF \
    -DQIB_BUILD_MSGCONFIG=OFF >/dev/null
mkdir -p "$data"
if [ "$driver" = ey24 ]; then
  ninja -C "$build" qibcore_host ey24link numotel_sim
  for f in qibcore.def qibcore.gates vpiS2N01.int; do
    cp "$root/examples/ey24/$f" "$data/$f"
  done
  printf '# written by demo.sh\nCOM1 = %s/ttyNumotel\n' "$data" > "$data/ports.map"
  "$build/bin/numotel_sim" --baud 19200 --link "$data/ttyNumotel" \
    --stations "$root/examples/ey24/substations.txt" < /dev/null > "$data/numotel.out" 2>&1 &
  sim=$!
  trap 'kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true' EXIT
  trap 'exit 130' INT TERM
  tries=0
  until [ -L "$data/ttyNumotel" ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ] || ! kill -0 "$sim" 2>/dev/null; then
      echo "demo.sh: the simulator did not start" >&2
      exit 1
    fi
    sleep 0.1
  done
  status=0
  # Run on a terminal, the host takes operator commands (write, read, show) typed into it.
  "$build/bin/qibcore" --data "$data" "$@" || status=$?
  exit "$status"
fi

ninja -C "$build" qibcore_host ey36link router291_sim
for f in qibcore.def qibcore.gates vpiS3601.int vpis3601.dat; do
  cp "$root/examples/ey36/$f" "$data/$f"
done
printf '# written by demo.sh\nCOM1 = %s/ttyR291\n' "$data" > "$data/ports.map"

"$build/bin/router291_sim" --baud 19200 --link "$data/ttyR291" \
  --stations "$root/examples/ey36/stations.txt" < /dev/null > "$data/router.out" 2>&1 &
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
