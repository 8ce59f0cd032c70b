#!/bin/sh
# The msgconfig program itself: without a display it says so on stderr and ends with 69 instead of
# a toolkit abort; -h and --help print the usage on stdout and end with 0.
prog=$1
said=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prog" 2>&1 >/dev/null)
rc=$?
if [ "$rc" -ne 69 ]; then
  echo "without a display: exit $rc, expected 69; stderr: $said"
  exit 1
fi
case $said in
  "msgconfig: no display to show its window on"*) ;;
  *) echo "without a display, stderr: $said"; exit 1 ;;
esac
for flag in -h --help; do
  usage=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prog" "$flag") || {
    echo "$flag: exit $?"
    exit 1
  }
  case $usage in
    "usage: msgconfig [-h|--help]"*) ;;
    *) echo "$flag printed: $usage"; exit 1 ;;
  esac
done
