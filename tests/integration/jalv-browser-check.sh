#!/usr/bin/env bash
# The sound browser in a GTK host: Jalv (jalv.gtk3) shows the LV2 bundle's editor embedded in its
# window on a virtual display with a window manager (openbox), under a JACK server of its own on
# the dummy driver. The mouse comes into the editor from the host's window, a click on the
# program box opens the browser, a search is typed through the X server (xdotool), the star of
# the only row left is clicked, and Escape closes the browser. Passes when the star reached the
# user's favourites file (so the typed search filtered the list: unfiltered, the first row is a
# factory program) and the X input focus is back on the host's window that had it before.
# Exits 77 (skipped) where jalv.gtk3, jackd or openbox is missing.
#   jalv-browser-check.sh "Vemra Duru.lv2"
set -euo pipefail

bundles="$(dirname "$(realpath "$1")")"   # the folder LV2_PATH names, holding the bundle
for program in jalv.gtk3 jackd jack_wait openbox xdotool xwininfo; do
    command -v "$program" > /dev/null || { echo "SKIP: $program is missing"; exit 77; }
done

if [ -z "${VEMRA_ON_XVFB:-}" ]; then
    exec env VEMRA_ON_XVFB=1 "$(dirname "$0")/../support/on-virtual-display" --screen 1600x1200x24 "$0" "$@"
fi

work="$(mktemp -d)"
pids=()
cleanup() {
    for (( i = ${#pids[@]} - 1; i >= 0; i-- )); do
        kill "${pids[i]}" 2> /dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; echo "--- jalv output" >&2; cat "$work/jalv.log" >&2 || true; exit 1; }

wait_for() {
    local seconds=$1
    shift
    for _ in $(seq $((seconds * 5))); do
        if "$@" > /dev/null 2>&1; then return 0; fi
        sleep 0.2
    done
    return 1
}

openbox > "$work/openbox.log" 2>&1 &
pids+=($!)

export JACK_DEFAULT_SERVER="vemra-jalv-$$"
jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 1024 > "$work/jackd.log" 2>&1 &
pids+=($!)
jack_wait -w -t 20 > /dev/null 2>&1 || fail "the JACK server did not start"

# Two presets of the user's own; no shipped library and no stars yet.
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_DATA_DIRS="$work/none" XDG_CONFIG_HOME="$work/config"
mkdir -p "$HOME" "$XDG_DATA_HOME/vemra-duru/presets"
for name in "Zebra Glass" "Zebra Velvet"; do
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<VemraDuruPreset version="1" name="%s" category="">\n  <PARAM id="cutoff" value="700"/>\n</VemraDuruPreset>\n' \
        "$name" > "$XDG_DATA_HOME/vemra-duru/presets/$name.vdpreset"
done

LV2_PATH="$bundles:/usr/lib/lv2" jalv.gtk3 https://vemra-instruments.com/plugins/vemra-duru > "$work/jalv.log" 2>&1 &
pids+=($!)

# The editor: the 1000 x 700 window inside Jalv's.
editor_line() { xwininfo -root -tree | grep -E "1000x700\+[0-9]+\+[0-9]+ +\+[0-9]+\+[0-9]+" | head -n 1; }
wait_for 60 editor_line || fail "Jalv did not show the editor"
sleep 2
read -r ex ey < <(editor_line | sed -E 's/.* \+([0-9]+)\+([0-9]+)$/\1 \2/')
editor=$(editor_line | awk '{ print $1 }')
host=$(xdotool search --name "^Vemra Duru$" | head -n 1)
xdotool windowactivate --sync "$host"
sleep 0.5
before=$(xdotool getwindowfocus -f)
echo "host window $host (focus on $before), editor window $editor at $ex,$ey"

# From the host's window into the editor, onto the program box.
xdotool mousemove $((ex - 40)) $((ey + 300))
sleep 0.3
xdotool mousemove $((ex + 407)) $((ey + 22))
sleep 0.3
xdotool click 1
sleep 1
xdotool type --delay 40 "zebra velvet"
sleep 0.5
# The star of the first row.
xdotool mousemove $((ex + 40)) $((ey + 125)) click 1
wait_for 10 grep -q "user:Zebra Velvet" "$XDG_DATA_HOME/vemra-duru/favourites.xml" \
    || fail "no star for the searched preset: $(cat "$XDG_DATA_HOME/vemra-duru/favourites.xml" 2> /dev/null)"

xdotool key Escape
focus_is_back() { [ "$(xdotool getwindowfocus -f)" = "$before" ]; }
wait_for 10 focus_is_back \
    || fail "the keys are not back with the host (focus on $(xdotool getwindowfocus -f), was $before)"
echo "PASS: typed, starred and gave the keys back to Jalv"
