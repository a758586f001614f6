#!/usr/bin/env bash
# Starts the standalone program on a virtual display of a machine without a sound card, waits
# for its window, checks that the window shows the panel picture and says that no audio output
# is open, plays a key of the on-screen keyboard with the mouse, asks the program to quit with
# SIGTERM and expects a clean exit that kept its settings.
#   standalone-check.sh PROGRAM PANEL.jpg
# With VEMRA_STANDALONE_SHOT=FILE.png the window's picture is kept there.
set -euo pipefail

program="$1"
panel="$2"

if [ -z "${VEMRA_ON_XVFB:-}" ]; then
    exec env VEMRA_ON_XVFB=1 xvfb-run -a -s "-screen 0 1600x1200x24" "$0" "$@"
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

"$program" > "$work/log" 2>&1 &
pid=$!

# The title changes once the device manager has looked for devices: wait for the final one.
window=""
title=""
for _ in $(seq 1 150); do
    kill -0 "$pid" 2> /dev/null || fail "the program ended before showing its window"
    window="$(xwininfo -root -tree 2> /dev/null | grep -E '^[[:space:]]+0x[0-9a-f]+ "Vemra Duru' | head -n 1 || true)"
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
geometry="$(xwininfo -id "$id")"
x="$(echo "$geometry" | awk '/Absolute upper-left X/ { print $4 }')"
y="$(echo "$geometry" | awk '/Absolute upper-left Y/ { print $4 }')"
w="$(echo "$geometry" | awk '/Width:/ { print $2 }')"
h="$(echo "$geometry" | awk '/Height:/ { print $2 }')"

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

kill -TERM "$pid"
status=""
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

settings="$HOME/.config/Vemra Duru.settings"
[ -f "$settings" ] || fail "no settings file at $settings"
grep -q 'name="filterState"' "$settings" || fail "the settings hold no instrument state"

echo "the standalone program showed the panel (correlation $ncc), played a key ($changed pixels changed) and quit cleanly"
