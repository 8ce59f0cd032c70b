#!/usr/bin/env bash
# Installs the Debian packages a job needs, only the missing ones, quietly.
#   scripts/setup.sh [build|demo|msgconfig|package|test]...   (default: test, everything)
# A service that comes with a package (ser2net) is neither started nor enabled: the machine's
# services stay as they were.
set -euo pipefail
build=(build-essential cmake ninja-build pkg-config libcli11-dev)
packages=()
[ $# -eq 0 ] && set -- test
for job in "$@"; do
  case "$job" in
    build | demo) packages+=("${build[@]}") ;;
    msgconfig) packages+=("${build[@]}" qt6-base-dev libgl-dev) ;;
    package) packages+=("${build[@]}" dpkg-dev) ;;
    test)
      packages+=("${build[@]}" googletest libgtest-dev libgmock-dev libbenchmark-dev qt6-base-dev
        libgl-dev clang libclang-rt-14-dev ser2net xvfb xauth procps python3-serial dpkg-dev)
      ;;
    *)
      echo "setup.sh: unknown job '$job' (build, demo, msgconfig, package or test)" >&2
      exit 64
      ;;
  esac
done
missing=()
for p in $(printf '%s\n' "${packages[@]}" | sort -u); do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
log=$(mktemp /tmp/qib-setup.XXXXXX.log)
echo "setup.sh: installing ${missing[*]}"
# no service of a new package starts during the install
policy=/usr/sbin/policy-rc.d
own_policy=0
if [ ! -e "$policy" ]; then
  printf '#!/bin/sh\nexit 101\n' | $sudo tee "$policy" >/dev/null
  $sudo chmod 755 "$policy"
  own_policy=1
fi
cleanup() { [ "$own_policy" -eq 1 ] && $sudo rm -f "$policy"; }
trap cleanup EXIT
if ! { $sudo apt-get update -qq &&
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"; } >"$log" 2>&1; then
  tail -n 30 "$log" >&2
  echo "setup.sh: apt-get failed, the whole output is in $log" >&2
  exit 1
fi
rm -f "$log"
# ...nor is it enabled for the next boot
for p in "${missing[@]}"; do
  case "$p" in
    ser2net)
      if command -v deb-systemd-helper >/dev/null; then
        $sudo deb-systemd-helper disable ser2net.service >/dev/null 2>&1 || true
      fi
      $sudo rm -f /etc/systemd/system/multi-user.target.wants/ser2net.service
      ;;
  esac
done
