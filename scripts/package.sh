#!/usr/bin/env bash
# Builds the Debian package from a Release build of what it holds and checks it: the file list,
# the conffiles, the programs' relative search path, and the installed host checking the example
# configuration it ships (so the drivers are found beside it).
#   scripts/package.sh [BUILD_DIR]        (default build/pkg)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/pkg}
bash "$root/scripts/setup.sh" package
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQIB_BUILD_TESTS=OFF \
  -DQIB_BUILD_MSGCONFIG=OFF -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
  >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target qibcore_host router291_sim qibcore ey36link ey24link
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/qibcore_*.deb)
echo "package.sh: $deb"

fail=0
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' | grep -v '/$' | sort >"$build/files.txt"
# the examples grow with the drivers; the rest is the package's fixed layout
if ! diff -u "$root/packaging/expected_files.txt" \
  <(grep -v '^/usr/share/qibcore/examples/' "$build/files.txt"); then
  echo "package.sh: the file list differs from packaging/expected_files.txt" >&2
  fail=1
fi
if ! grep -qx '/usr/share/qibcore/examples/ey36/qibcore.def' "$build/files.txt"; then
  echo "package.sh: the examples are missing" >&2
  fail=1
fi
control=$(mktemp -d)
stage=$(mktemp -d)
trap 'rm -rf "$control" "$stage"' EXIT
dpkg-deb -e "$deb" "$control"
if ! diff -u <(grep '^/etc/' "$build/files.txt") <(sort "$control/conffiles"); then
  echo "package.sh: every file under /etc must be a conffile" >&2
  fail=1
fi
dpkg-deb -x "$deb" "$stage"
for f in usr/bin/qibcore usr/bin/router291_sim; do
  if ! readelf -d "$stage/$f" | grep -q 'R.*PATH.*\[\$ORIGIN/../lib/qibcore'; then
    echo "package.sh: $f lacks the search path \$ORIGIN/../lib/qibcore" >&2
    fail=1
  fi
done
if readelf -d "$stage/usr/bin/qibcore" | grep -q "$root"; then
  echo "package.sh: qibcore carries a build-tree path" >&2
  fail=1
fi
"$stage/usr/bin/qibcore" --version
cp "$stage"/etc/qibcore/* "$stage/"
if ! env -u LD_LIBRARY_PATH "$stage/usr/bin/qibcore" --data "$stage" --check --log-level error; then
  echo "package.sh: the installed host does not pass its own example configuration" >&2
  fail=1
fi
exit $fail
