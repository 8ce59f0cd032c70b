#!/usr/bin/env bash
# Soak: the qibcore host with four ey36link and four ey24link instances, each against its own
# simulator on a pseudo-terminal at 19 200 baud, for the equivalent of SOAK_HOURS (24) on a clock
# compressed SOAK_COMPRESSION times (1440: 24 hours in one minute). Prints the host's resident
# memory, threads and open descriptors at SOAK_SAMPLES (24) even intervals, how many values
# arrived meanwhile, and how long the host took to end on SIGTERM.
#   bench/soak.sh [BUILD]      BUILD: a Release build directory (default build/soak, built here)
# SOAK_KEEP=1 keeps the data directory with every program's output.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/soak}
hours=${SOAK_HOURS:-24}
compression=${SOAK_COMPRESSION:-1440}
samples=${SOAK_SAMPLES:-24}
[ -f "$build/build.ninja" ] ||
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQIB_BUILD_TESTS=OFF \
    -DQIB_BUILD_MSGCONFIG=OFF >/dev/null
ninja -C "$build" qibcore_host ey36link ey24link router291_sim numotel_sim >/dev/null

data=$(mktemp -d /tmp/qib-soak.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if [ -n "${SOAK_KEEP:-}" ]; then echo "soak: files kept in $data" >&2; else rm -rf "$data"; fi
}
trap cleanup EXIT
export PLATFORM_TIME_COMPRESSION=$compression

: >"$data/qibcore.def"
: >"$data/qibcore.gates"
: >"$data/ports.map"
for n in 1 2 3 4; do
  "$build/bin/router291_sim" --baud 19200 --link "$data/ttyR$n" \
    --stations "$root/examples/ey36/stations.txt" </dev/null >"$data/router$n.out" 2>&1 &
  pids+=($!)
  printf 'COM%d = %s/ttyR%d\n' "$n" "$data" "$n" >>"$data/ports.map"
  printf '%d "EY36 %d" EY36LINK COM%d 19200 8 0 0 100 1\n' "$n" "$n" "$n" >>"$data/qibcore.def"
  sed "s/^1  /$n  /" "$root/examples/ey36/qibcore.gates" | grep -v '^#' >>"$data/qibcore.gates"
  cp "$root/examples/ey36/vpiS3601.int" "$data/vpiS36$(printf %02d "$n").int"
  sed -i 's/^ LOG_ENABLED = Y/ LOG_ENABLED = N/' "$data/vpiS36$(printf %02d "$n").int"
  cp "$root/examples/ey36/vpis3601.dat" "$data/vpis36$(printf %02d "$n").dat"
done
for n in 5 6 7 8; do
  "$build/bin/numotel_sim" --baud 19200 --link "$data/ttyN$n" \
    --stations "$root/examples/ey24/substations.txt" </dev/null >"$data/numotel$n.out" 2>&1 &
  pids+=($!)
  printf 'COM%d = %s/ttyN%d\n' "$n" "$data" "$n" >>"$data/ports.map"
  printf '%d "EY24 %d" EY24LINK COM%d 19200 8 0 0 500 1\n' "$n" "$n" "$n" >>"$data/qibcore.def"
  # The driver's own gates are stored by the driver, the points scanned every 10 s.
  for gate in '$ALARM 5 0' 'NM_ST 6 0' '012A04 1 10000' '012H00 1 10000' '012D05 4 10000' \
    '012C02 1 10000' '012F07 0 10000'; do
    set -- $gate
    printf '%d  %s  %s  -  %s  1\n' "$n" "$1" "$2" "$3" >>"$data/qibcore.gates"
  done
  printf '<LOG_ENABLED=N>\r\n' >"$data/vpiS2N$(printf %02d "$n").int"
done
for n in 1 2 3 4; do
  until [ -L "$data/ttyR$n" ]; do sleep 0.05; done
done
for n in 5 6 7 8; do
  until [ -L "$data/ttyN$n" ]; do sleep 0.05; done
done

"$build/bin/qibcore" --data "$data" --no-input --quiet >"$data/host.out" 2>"$data/host.err" &
host=$!
pids+=($host)

wall=$(awk "BEGIN { print $hours * 3600 / $compression }")
step=$(awk "BEGIN { print $wall / $samples }")
sample() {
  local rss threads fds values
  rss=$(awk '/^VmRSS/ { print $2 }' "/proc/$host/status")
  threads=$(awk '/^Threads/ { print $2 }' "/proc/$host/status")
  fds=$(ls "/proc/$host/fd" | wc -l)
  values=$(grep -c '^value' "$data/host.out" || true)
  printf '%8s  %9s  %7s  %11s  %7s\n' "$1" "$rss" "$threads" "$fds" "$values"
}
printf 'soak: 4 ey36link + 4 ey24link instances, %s h on a clock compressed %sx (%s s)\n' \
  "$hours" "$compression" "$wall"
printf '%8s  %9s  %7s  %11s  %7s\n' "hour" "RSS (KiB)" "threads" "descriptors" "values"
sleep 2
sample 0
for i in $(seq 1 "$samples"); do
  sleep "$step"
  kill -0 "$host" 2>/dev/null || { echo "soak: the host ended early" >&2; tail "$data/host.err" >&2; exit 1; }
  sample "$(awk "BEGIN { printf \"%.1f\", $i * $hours / $samples }")"
done
start=$(date +%s.%N)
kill -TERM "$host"
wait "$host" && status=0 || status=$?
end=$(date +%s.%N)
printf 'shutdown on SIGTERM: %.2f s, exit status %d\n' "$(awk "BEGIN { print $end - $start }")" "$status"
# The host's log goes to stderr, one priority word a line.
count() { grep -c "^$1:" "$data/host.err" || true; }
printf 'log lines of the drivers and the host: %d (error %d, warning %d)\n' \
  "$(wc -l <"$data/host.err")" "$(count error)" "$(count warning)"
