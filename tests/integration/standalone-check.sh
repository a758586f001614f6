#!/usr/bin/env bash
# Starts the standalone program on a virtual display of a machine without a sound card, waits
# for its window, checks that the window shows the panel picture and says that no audio output
# is open, asks the program to quit with SIGTERM and expects a clean exit that kept its settings.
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

window=""
for _ in $(seq 1 150); do
    kill -0 "$pid" 2> /dev/null || fail "the program ended before showing its window"
    window="$(xwininfo -root -tree 2> /dev/null | grep -E '^[[:space:]]+0x[0-9a-f]+ "Vemra Duru' | head -n 1 || true)"
    [ -n "$window" ] && break
    sleep 0.2
done
[ -n "$window" ] || fail "no window titled Vemra Duru appeared"
id="$(echo "$window" | awk '{ print $1 }')"
title="$(echo "$window" | sed -e 's/^[^"]*"//' -e 's/".*$//')"
case "$title" in
    *"no audio output"*) ;;
    *) fail "the title \"$title\" does not say that no audio output is open" ;;
esac

sleep 2     # the first paint
geometry="$(xwininfo -id "$id")"
x="$(echo "$geometry" | awk '/Absolute upper-left X/ { print $4 }')"
y="$(echo "$geometry" | awk '/Absolute upper-left Y/ { print $4 }')"
w="$(echo "$geometry" | awk '/Width:/ { print $2 }')"
h="$(echo "$geometry" | awk '/Height:/ { print $2 }')"

# The editor keeps a 10 : 7 ratio at the window's width, its panel picture the top 10 : 5.6;
# the title bar takes the rest of the window's height.
editor_h=$(( w * 7 / 10 ))
panel_h=$(( w * 56 / 100 ))
title_h=$(( h - editor_h ))
[ "$w" -ge 850 ] && [ "$title_h" -ge 0 ] && [ "$title_h" -le 60 ] \
    || fail "a ${w}x${h} window does not hold the ${w}x${editor_h} editor under a title bar"

xwd -root -silent | convert xwd:- -crop "${w}x${h}+${x}+${y}" +repage "$work/window.png"
[ -n "${VEMRA_STANDALONE_SHOT:-}" ] && cp "$work/window.png" "$VEMRA_STANDALONE_SHOT"
convert "$work/window.png" -crop "${w}x${panel_h}+0+${title_h}" +repage -colorspace Gray "$work/shown.png"
convert "$panel" -resize "${w}x${panel_h}!" -colorspace Gray "$work/expected.png"
# Normalised cross-correlation: 1 for the same picture; the knob caps and the printing drawn
# over the panel lower it a little, a plain or missing panel to about nothing.
ncc="$(compare -metric NCC "$work/shown.png" "$work/expected.png" null: 2>&1 || true)"
awk -v v="$ncc" 'BEGIN { exit !(v + 0 > 0.6) }' || fail "the window does not show the panel (correlation $ncc)"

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

echo "the standalone program showed the panel (correlation $ncc) and quit cleanly"
