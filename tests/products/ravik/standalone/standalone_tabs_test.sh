#!/usr/bin/env bash
# Starts the standalone program on a 1920 x 1080 virtual screen (fit scale 1), switches it to Pro
# with a click on PRO, presses Ctrl+6 and then Ctrl+1 and captures the window after each press:
# the lit tab must move from SONG back to SYNTH. Usage: standalone_tabs_test.sh <program> [shots dir]
set -u
program="$1"
shots="${2:-$(pwd)/standalone-shots}"
title="Quorlane Ravik"

if [ -z "${QRL_TABS_TEST_INNER:-}" ]; then
    export QRL_TABS_TEST_INNER=1
    exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi

for tool in xdotool import convert; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/install-deps.sh)"; exit 1; }
done

home="$(mktemp -d)"
trap 'kill -KILL "$pid" 2>/dev/null; rm -rf "$home"' EXIT
export HOME="$home"
mkdir -p "$shots"

"$program" &
pid=$!

fail() { echo "FAIL: $1"; exit 1; }

wid=""
for _ in $(seq 1 200); do
    kill -0 "$pid" 2>/dev/null || fail "exited before opening its window"
    wid="$(xdotool search --name "^${title}\$" 2>/dev/null | head -n1)"
    [ -n "$wid" ] && break
    sleep 0.1
done
[ -n "$wid" ] || fail "no \"$title\" window"
sleep 1.0

xdotool windowfocus --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid"

# The wrapper puts a title bar above the 1360 x 800 editor and an even border around it: the
# editor's origin inside the window follows from the window's size.
eval "$(xdotool getwindowgeometry --shell "$wid")"
ox=$(((WIDTH - 1360) / 2))
oy=$((HEIGHT - 800 - ox))
echo "window ${WIDTH} x ${HEIGHT}, editor at ($ox, $oy)"

# The editor opens in Simple mode: PRO is the right half of the mode switch at (1176, 139, 140, 30).
xdotool mousemove --window "$wid" $((ox + 1281)) $((oy + 154)) click 1
sleep 0.5

# Pixel of a tab button's face, away from its caption: tab i spans x 57 + 150 i .. + 144, y 182 .. 208.
tab_green() {
    local image="$1" tab="$2"
    local x=$((ox + 67 + 150 * tab)) y=$((oy + 188))
    convert "$image" -format "%[fx:int(255*p{$x,$y}.g)]" info:
}

press_and_capture() {
    local keys="$1" name="$2"
    xdotool windowfocus "$wid" 2>/dev/null
    xdotool key --clearmodifiers "$keys"
    sleep 0.6
    import -window "$wid" "$shots/$name.png" || fail "could not capture the window"
}

press_and_capture ctrl+6 after-ctrl-6
song_lit=$(tab_green "$shots/after-ctrl-6.png" 5)
synth_dark=$(tab_green "$shots/after-ctrl-6.png" 0)

press_and_capture ctrl+1 after-ctrl-1
song_dark=$(tab_green "$shots/after-ctrl-1.png" 5)
synth_lit=$(tab_green "$shots/after-ctrl-1.png" 0)

echo "after Ctrl+6: SONG $song_lit, SYNTH $synth_dark; after Ctrl+1: SONG $song_dark, SYNTH $synth_lit"
[ "$song_lit" -gt $((synth_dark + 20)) ] || fail "Ctrl+6 did not light SONG"
[ "$synth_lit" -gt $((song_dark + 20)) ] || fail "Ctrl+1 did not light SYNTH"

kill -INT "$pid"
for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
wait "$pid"
echo "lit tab follows the shortcuts"
