#!/usr/bin/env bash
# Starts the standalone program on a virtual display of a machine without a sound card, waits
# for its window, checks that the window shows the panel picture and says that no audio output
# is open, plays a key of the on-screen keyboard with the mouse, checks that Options > Reset asks
# first (in a dialog centred over the window) and that Escape keeps the sound, makes the window
# larger, asks the program to quit with SIGTERM and expects a clean exit that kept its settings;
# started again, the window opens at the size it had.
#   standalone-check.sh PROGRAM PANEL.jpg
# With VEMRA_STANDALONE_SHOT=FILE.png the window's picture is kept there.
set -euo pipefail

program="$1"
panel="$2"

if [ -z "${VEMRA_ON_XVFB:-}" ]; then
    exec env VEMRA_ON_XVFB=1 "$(dirname "$0")/../support/on-virtual-display" --screen 1600x1200x24 "$0" "$@"
fi

work="$(mktemp -d)"
pid=""
cleanup() {
    [ -n "$pid" ] && kill -KILL "$pid" 2> /dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; echo "--- program output" >&2; cat "$work/log" >&2 || true; exit 1; }

# The settings land in $HOME/.config. An empty ALSA configuration and no JACK server leave the
# program without any audio device, as on a machine without a sound card.
export HOME="$work/home"
mkdir -p "$HOME"
: > "$work/asound.conf"
export ALSA_CONFIG_PATH="$work/asound.conf"
export JACK_NO_START_SERVER=1

# The first top-level window whose title starts with $1: its line of `xwininfo -tree`.
find_window() {
    xwininfo -root -tree 2> /dev/null | grep -E "^[[:space:]]+0x[0-9a-f]+ \"$1" | head -n 1 || true
}

# Sets x, y, w and h to the place and size of window $1.
measure() {
    local geometry
    geometry="$(xwininfo -id "$1")"
    x="$(echo "$geometry" | awk '/Absolute upper-left X/ { print $4 }')"
    y="$(echo "$geometry" | awk '/Absolute upper-left Y/ { print $4 }')"
    w="$(echo "$geometry" | awk '/Width:/ { print $2 }')"
    h="$(echo "$geometry" | awk '/Height:/ { print $2 }')"
}

# Starts the program and waits for its window; sets pid, id and the window's geometry.
start() {
    "$program" >> "$work/log" 2>&1 &
    pid=$!

    # The title changes once the device manager has looked for devices: wait for the final one.
    local window="" title=""
    for _ in $(seq 1 150); do
        kill -0 "$pid" 2> /dev/null || fail "the program ended before showing its window"
        window="$(find_window "Vemra Duru")"
        title="$(echo "$window" | sed -e 's/^[^"]*"//' -e 's/".*$//')"
        case "$title" in *"no audio output"*) break ;; esac
        sleep 0.2
    done
    [ -n "$window" ] || fail "no window titled Vemra Duru appeared"
    case "$title" in
        *"no audio output"*) ;;
        *) fail "the title \"$title\" does not say that no audio output is open" ;;
    esac
    id="$(echo "$window" | awk '{ print $1 }')"

    sleep 2     # the first paint
    measure "$id"
}

# Asks the program to quit as a session manager does and expects a clean exit.
stop() {
    kill -TERM "$pid"
    local status=""
    for _ in $(seq 1 100); do
        if ! kill -0 "$pid" 2> /dev/null; then
            set +e; wait "$pid"; status=$?; set -e
            break
        fi
        sleep 0.1
    done
    [ -n "$status" ] || fail "the program did not quit within 10 s of SIGTERM"
    pid=""
    [ "$status" = 0 ] || fail "the program quit with status $status"
}

start

# The editor fills the window inside a 4-pixel border and under the title bar; the panel
# picture spans the editor's width. Its top-left corner (the wood, the maker's name and the
# instrument's, no control over them) is looked for in the window at a quarter of the size,
# where the search is quick and a pixel of layout does not matter.
editor_w=$(( w - 8 ))
[ "$editor_w" -ge 850 ] && [ "$h" -gt $(( editor_w * 7 / 10 )) ] || fail "a ${w}x${h} window cannot hold the editor"

xwd -root -silent | convert xwd:- -crop "${w}x${h}+${x}+${y}" +repage "$work/window.png"
if [ -n "${VEMRA_STANDALONE_SHOT:-}" ]; then cp "$work/window.png" "$VEMRA_STANDALONE_SHOT"; fi
convert "$work/window.png" -crop "$(( w * 2 / 5 ))x$(( h * 2 / 5 ))+0+0" +repage -resize 25% -colorspace Gray "$work/shown.png"
# 330 x 120 of the panel's 1000 x 560 design units; the picture has two pixels per unit.
convert "$panel" -crop 660x240+0+0 +repage -resize "$(( editor_w * 33 / 400 ))x$(( editor_w * 12 / 400 ))!" \
        -colorspace Gray "$work/expected.png"
# Normalised cross-correlation at the best place: about 0.9 with the picture, about 0.1 for
# the plain panel drawn when the picture is missing.
ncc="$(compare -dissimilarity-threshold 1 -metric NCC -subimage-search "$work/shown.png" "$work/expected.png" null: 2>&1 \
       | awk '{ print $1; exit }' || true)"
awk -v v="$ncc" 'BEGIN { exit !(v + 0 > 0.7) }' || fail "the window does not show the panel picture (correlation ${ncc:-none})"

# Middle C of the on-screen keyboard, low on its white key: the key is drawn held while the
# mouse button is down.
key_x=$(( x + 4 + editor_w * 53 / 100 ))
key_y=$(( y + h - 4 - editor_w * 25 / 1000 ))
key_box="40x20+$(( key_x - x - 20 ))+$(( key_y - y - 10 ))"
xdotool mousemove "$key_x" "$key_y"
sleep 0.3
xwd -root -silent | convert xwd:- -crop "${w}x${h}+${x}+${y}" +repage -crop "$key_box" +repage "$work/key-up.png"
xdotool mousedown 1
sleep 0.5
xwd -root -silent | convert xwd:- -crop "${w}x${h}+${x}+${y}" +repage -crop "$key_box" +repage "$work/key-down.png"
xdotool mouseup 1
changed="$(compare -metric AE -fuzz 10% "$work/key-up.png" "$work/key-down.png" null: 2>&1 || true)"
[ "${changed%% *}" -gt 50 ] 2> /dev/null || fail "the on-screen key does not go down under the mouse ($changed pixels changed)"
kill -0 "$pid" 2> /dev/null || fail "the program ended after a key was played"

# Options > Reset (the menu's last entry) asks before it replaces the sound. The Options button
# sits at the left of the title bar, above the editor.
title_bar=$(( h - 8 - editor_w * 7 / 10 ))
xdotool mousemove $(( x + 38 )) $(( y + 6 + (title_bar - 8) / 2 )) click 1
sleep 0.8
xdotool key Up Return
question=""
for _ in $(seq 1 25); do
    question="$(find_window "Reset the sound")"
    [ -n "$question" ] && break
    sleep 0.2
done
[ -n "$question" ] || fail "Options > Reset asked nothing"
window_x=$x; window_y=$y; window_w=$w; window_h=$h
measure "$(echo "$question" | awk '{ print $1 }')"
dx=$(( (x + w / 2) - (window_x + window_w / 2) )); dy=$(( (y + h / 2) - (window_y + window_h / 2) ))
[ "${dx#-}" -le 40 ] && [ "${dy#-}" -le 40 ] || fail "the question is ${dx}, ${dy} pixels off the window's centre"
xdotool key Escape
sleep 0.5
[ -z "$(find_window "Reset the sound")" ] || fail "Escape left the question open"

# A larger window: the editor keeps its aspect ratio, and the window follows the editor.
xdotool windowsize "$id" 1208 $(( title_bar + 8 + 840 ))
sleep 1.5
measure "$id"
resized_w=$w; resized_h=$h
[ "$resized_w" -gt "$window_w" ] || fail "the window did not grow (${resized_w}x${resized_h})"

stop

settings="$HOME/.config/Vemra Duru.settings"
[ -f "$settings" ] || fail "no settings file at $settings"
grep -q 'name="filterState"' "$settings" || fail "the settings hold no instrument state"

# Started again, the window has the size it had when it closed.
start
[ "$w" = "$resized_w" ] && [ "$h" = "$resized_h" ] || fail "restarted at ${w}x${h}, closed at ${resized_w}x${resized_h}"
stop

echo "the standalone program showed the panel (correlation $ncc), played a key ($changed pixels changed), asked before a reset, kept its size (${resized_w}x${resized_h}) and quit cleanly"
