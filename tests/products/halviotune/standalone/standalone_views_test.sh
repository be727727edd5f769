#!/usr/bin/env bash
# Starts the standalone program on a virtual X screen large enough for the window at its design
# size, photographs it in the simple view, clicks PRO and GRAPH and photographs it again. The
# standalone has no transport, so both pitch graphs must show their press-play text: the test
# looks for its bright letters in the middle of each plot, against a dim band just below it.
# Usage: standalone_views_test.sh <program> <output folder>
set -u
program="$1"
out="$2"

if [ -z "${QRL_VIEWS_INNER:-}" ]; then
    export QRL_VIEWS_INNER=1
    exec xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$@"
fi

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export HOME="$home"

"$program" &
pid=$!
fail() { echo "FAIL: $1"; kill -KILL "$pid" 2>/dev/null; exit 1; }

for _ in $(seq 1 200); do
    xwininfo -root -tree 2>/dev/null | grep -qF '"HalvioTune"' && break
    kill -0 "$pid" 2>/dev/null || fail "exited before opening its window"
    sleep 0.1
done
wid="$(xdotool search --name '^HalvioTune$' | head -1)"
[ -n "$wid" ] || fail "no HalvioTune window"
sleep 1.5

# The editor fills the window's width inside an equal border and sits on its bottom edge, drawn
# at its design size of 1300 x 640 on a screen this large.
read -r wx wy ww wh < <(xwininfo -id "$wid" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}')
border=$(( (ww - 1300) / 2 ))
[ "$border" -ge 0 ] && [ "$border" -le 16 ] || fail "window ${ww}x${wh} is not the editor at its design size"
ex=$(( wx + border ))
ey=$(( wy + wh - border - 640 ))

# Brightest pixel (0..1) of a design-space rectangle in a shot.
brightest() { convert "$1" -crop "$4x$5+$(( ex + $2 ))+$(( ey + $3 ))" +repage -colorspace Gray -format "%[fx:maxima]" info:; }
expect_press_play() {
    local shot="$1" cx="$2" cy="$3"
    local text dim
    text=$(brightest "$shot" $(( cx - 250 )) $(( cy - 6 )) 500 12)
    dim=$(brightest "$shot" $(( cx - 250 )) $(( cy + 12 )) 500 4)
    echo "$shot: text band $text, band below $dim"
    awk -v t="$text" -v d="$dim" 'BEGIN { exit ! (t > 0.3 && t > d + 0.1) }' || fail "no press-play text in $shot"
}

import -window root "$out/halviotune_standalone_simple.png" || fail "screenshot"
# Simple strip (318, 472, 680, 62): its plot's centre.
expect_press_play "$out/halviotune_standalone_simple.png" 675 516

xdotool mousemove $(( ex + 1221 )) $(( ey + 154 )) click 1; sleep 0.6
xdotool mousemove $(( ex + 909 )) $(( ey + 154 )) click 1; sleep 0.6
xdotool mousemove $(( ex + 20 )) $(( ey + 20 )); sleep 0.6
import -window root "$out/halviotune_standalone_pro_graph.png" || fail "screenshot"
# Pro graph (48, 214, 1204, 250): its plot's centre.
expect_press_play "$out/halviotune_standalone_pro_graph.png" 667 352

kill -INT "$pid"
for _ in $(seq 1 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "still running after being asked to quit"
wait "$pid" || fail "exit status $?"
echo "both views show the press-play text; quit cleanly"
