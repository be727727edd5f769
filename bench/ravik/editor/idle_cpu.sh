#!/usr/bin/env bash
# CPU use of the shown, idle editor: starts the standalone program on a virtual screen with no
# audio, lets its message loop run for 10 s and reports the process's CPU time as a percentage
# of one core. Usage: idle_cpu.sh <QuorlaneRavik standalone program> [seconds]
set -u
program="$1"
seconds="${2:-10}"

if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi

home="$(mktemp -d)"
trap 'kill -KILL "$pid" 2>/dev/null; rm -rf "$home"' EXIT
export HOME="$home"

"$program" &
pid=$!
for _ in $(seq 1 200); do
    xwininfo -root -tree 2>/dev/null | grep -qF '"Quorlane Ravik"' && break
    sleep 0.1
done
sleep 2 # start-up work (presets, first paints) is not idle time

ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
before=$(ticks)
sleep "$seconds"
after=$(ticks)
kill -INT "$pid"
wait "$pid" 2>/dev/null

awk -v t=$((after - before)) -v hz="$hz" -v s="$seconds" \
    'BEGIN { printf "idle editor: %.2f %% of one core over %d s\n", 100 * t / hz / s, s }'
