#!/usr/bin/env bash
# Starts the standalone program on the X display (a virtual one when none is set) with no audio
# device, waits for its window, asks it to quit the way Ctrl+C in a terminal does (the framework
# ends its message loop on SIGINT and shuts the application down) and expects a clean exit.
# Usage: standalone_start_test.sh <program> <window title> [seconds allowed per step]
set -u
if [ $# -lt 2 ]; then
    echo "usage: $0 <program> <window title> [seconds allowed per step]"
    exit 2
fi
program="$1"
title="$2"
wait_seconds="${3:-20}"

if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a "$0" "$@"
fi

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export HOME="$home"   # the wrapper's settings and the model folders go here, not to the real home

"$program" &
pid=$!

stop_and_fail() {
    echo "FAIL: $1"
    kill -KILL "$pid" 2>/dev/null
    exit 1
}

window_up=0
for _ in $(seq 1 $((wait_seconds * 10))); do
    if ! kill -0 "$pid" 2>/dev/null; then
        wait "$pid"
        echo "FAIL: exited (status $?) before opening its window"
        exit 1
    fi
    if xwininfo -root -tree 2>/dev/null | grep -qF "\"$title\""; then
        window_up=1
        break
    fi
    sleep 0.1
done
[ "$window_up" -eq 1 ] || stop_and_fail "no \"$title\" window within ${wait_seconds} s"
echo "window is up"

sleep 0.5 # a few timer ticks and repaints of the running program
kill -INT "$pid"

for _ in $(seq 1 $((wait_seconds * 10))); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$pid" 2>/dev/null && stop_and_fail "still running ${wait_seconds} s after being asked to quit"

wait "$pid"
status=$?
[ "$status" -eq 0 ] || { echo "FAIL: exit status $status"; exit 1; }
echo "quit cleanly"
