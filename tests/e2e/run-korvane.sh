#!/usr/bin/env bash
# Starts the program built at $1. With a display ($DISPLAY) it simply runs there. Without one it
# runs on a virtual display of its own, waits for the page, saves build/screenshot.png, closes the
# window the way a window manager does (WM_DELETE_WINDOW) and prints the exit code.
set -uo pipefail
program=${1:?usage: run-korvane.sh PATH-TO-KORVANE}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
close_window=$(dirname "$program")/x11-close-window
screenshot=$root/build/screenshot.png

if [ -n "${DISPLAY:-}" ]; then
  exec "$program"
fi

say() { printf '== %s\n' "$*" >&2; }

scratch=$(mktemp -d)
xvfb_pid=
program_pid=
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number to the pipe.
mkfifo "$scratch/displayfd"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$scratch/displayfd" >/dev/null 2>&1 &
xvfb_pid=$!
read -r -t 20 number <"$scratch/displayfd" || { say "Xvfb did not start"; exit 1; }
export DISPLAY=:$number
say "virtual display $DISPLAY"

"$program" &
program_pid=$!

# The window, then the page: the title is the program's own, so wait for the load to settle.
window=
for _ in $(seq 1 200); do
  window=$(xdotool search --onlyvisible --class '^Nuvra Window$' 2>/dev/null | head -n 1)
  [ -n "$window" ] && break
  kill -0 "$program_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$window" ]; then
  say "no window was shown"
  if kill -0 "$program_pid" 2>/dev/null; then
    exit 1  # the clean-up ends it
  fi
  wait "$program_pid"
  code=$?
  program_pid=
  echo "exit code: $code"
  exit 1
fi
say "window $window: $(xprop -id "$window" _NET_WM_NAME | sed 's/.*= //')"
sleep "${KORVANE_RUN_SETTLE:-4}"

mkdir -p "$(dirname "$screenshot")"
if import -window "$window" "$screenshot" 2>/dev/null; then
  say "screenshot: $screenshot"
else
  say "no screenshot (import failed)"
fi

"$close_window" "$window"
for _ in $(seq 1 150); do
  kill -0 "$program_pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$program_pid" 2>/dev/null; then
  say "the program did not end after WM_DELETE_WINDOW"
  exit 1
fi
wait "$program_pid"
code=$?
program_pid=
echo "exit code: $code"
