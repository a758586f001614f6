#!/usr/bin/env bash
# Plays the instrument as a CLAP plug-in in a real host, Debian 12's Qtractor, on a virtual
# display: a session with one MIDI track holding the plug-in and a clip of a short phrase (a
# chord, then a single note) is opened, the plug-in's editor is opened from the track's
# plug-in list, the screen is captured, and the phrase is played while a JACK client records
# Qtractor's master output. It fails if Qtractor does not start, the editor does not open or
# stays blank, or the recording is silent.
#
# What it needs besides Qtractor: a JACK server (started here on the dummy driver, under a name
# of its own), Xvfb, xdotool, x11-utils, x11-apps, ImageMagick, sox and a C compiler. Qtractor's
# MIDI engine insists on the ALSA sequencer, which machines without sound hardware (containers,
# CI runners) lack: no-sequencer.c, loaded with LD_PRELOAD, stands in for it with one that has no
# other clients. The clip plays through Qtractor's own sequencer, which needs no ALSA.
#
# The editor is opened by a double click on the plug-in in the track's list, at the place a
# fresh Qtractor 0.9.31 (no settings of its own: HOME is a new folder) draws it. CTest runs it
# (about 20 s) where Qtractor and JACK are installed and skips it (status 77) where they are not;
# `make test` installs neither.
#
# Usage: tools/qtractor/qtractor-clap.sh [PLUGIN.clap] [OUT_DIR]
#   PLUGIN.clap  default build/VemraDuru_artefacts/Release/CLAP/Vemra Duru.clap
#   OUT_DIR      default qtractor-clap: screen.png (the whole screen), editor.png (the plug-in's
#                window), phrase.wav (Qtractor's master output), qtractor.log
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
plugin=$(realpath "${1:-$here/../../build/VemraDuru_artefacts/Release/CLAP/Vemra Duru.clap}")
out=${2:-qtractor-clap}
mkdir -p "$out"
out=$(realpath "$out")

fail() { echo "qtractor-clap: FAILED: $*" >&2; exit 1; }
[ -f "$plugin" ] || fail "no plug-in at $plugin"
for program in qtractor jackd jack_wait jack_rec; do
    command -v "$program" > /dev/null || { echo "qtractor-clap: $program is not installed: skipped"; exit 77; }
done
for program in Xvfb xdotool xwininfo xwd convert import sox cc python3; do
    command -v "$program" > /dev/null || fail "$program is missing"
done

work=$(mktemp -d)
pids=()
cleanup() {
    for (( i = ${#pids[@]} - 1; i >= 0; i-- )); do
        kill "${pids[i]}" 2> /dev/null || true
        for _ in $(seq 20); do kill -0 "${pids[i]}" 2> /dev/null || break; sleep 0.2; done
        kill -9 "${pids[i]}" 2> /dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

# Polls COMMAND every 0.2 s for up to SECONDS.
wait_for() {
    local seconds=$1
    shift
    for _ in $(seq $((seconds * 5))); do
        if "$@" > /dev/null 2>&1; then return 0; fi
        sleep 0.2
    done
    return 1
}

# A display of our own, numbered above those the other tests take (99 and up); a number another server takes
# first makes this Xvfb end at once, and the next one is tried.
display=140
started=0
while [ "$started" = 0 ] && [ "$display" -lt 200 ]; do
    display=$((display + 1))
    [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ] && continue
    Xvfb ":$display" -screen 0 1920x1200x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
    xvfb=$!
    if DISPLAY=":$display" wait_for 20 xwininfo -root && kill -0 "$xvfb" 2> /dev/null; then
        started=1
        pids+=("$xvfb")
    else
        kill "$xvfb" 2> /dev/null || true
    fi
done
[ "$started" = 1 ] || fail "Xvfb did not start: $(tail -3 "$work/xvfb.log")"
export DISPLAY=":$display"

# A JACK server of our own, on the dummy driver.
export JACK_DEFAULT_SERVER="vemra-qtractor-$$"
jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 1024 > "$work/jackd.log" 2>&1 &
pids+=($!)
jack_wait -w -t 20 > /dev/null 2>&1 || fail "the JACK server did not start: $(tail -3 "$work/jackd.log")"

cc -shared -fPIC -O2 -o "$work/no-sequencer.so" "$here/no-sequencer.c"

# The phrase (480 ticks a beat, 120 bpm): C4, E4 and G4 for two beats, then A3 for two.
session="$work/session"
mkdir -p "$session" "$work/home"
python3 - "$session/phrase.mid" <<'EOF'
import struct, sys
def delta(n):
    out = [n & 0x7f]
    n >>= 7
    while n:
        out.append((n & 0x7f) | 0x80)
        n >>= 7
    return bytes(reversed(out))
beat = 480
events = delta(0) + bytes([0xff, 0x51, 3]) + (500000).to_bytes(3, 'big')
for key in (60, 64, 67):
    events += delta(0) + bytes([0x90, key, 100])
events += delta(2 * beat) + bytes([0x80, 60, 0]) + delta(0) + bytes([0x80, 64, 0]) + delta(0) + bytes([0x80, 67, 0])
events += delta(0) + bytes([0x90, 57, 110]) + delta(2 * beat) + bytes([0x80, 57, 0])
events += delta(0) + bytes([0xff, 0x2f, 0])
with open(sys.argv[1], 'wb') as f:
    f.write(b'MThd' + struct.pack('>IHHH', 6, 0, 1, beat) + b'MTrk' + struct.pack('>I', len(events)) + events)
EOF
sed -e "s|@DIRECTORY@|$session|g" -e "s|@PLUGIN@|$plugin|g" "$here/session.qtr.in" > "$session/vemra-clap.qtr"

HOME="$work/home" CLAP_PATH=$(dirname "$plugin") LD_PRELOAD="$work/no-sequencer.so" \
    qtractor "$session/vemra-clap.qtr" > "$out/qtractor.log" 2>&1 &
pids+=($!)
qtractor_pid=$!
main_window() { xdotool search --name "vemra-clap.qtr" | head -1; }
wait_for 60 main_window || fail "Qtractor did not open the session (see $out/qtractor.log)"
main=$(main_window)
sleep 2
kill -0 "$qtractor_pid" || fail "Qtractor ended (see $out/qtractor.log)"
eval "$(xdotool getwindowgeometry --shell "$main")"
main_x=$X
main_y=$Y
echo "qtractor-clap: Qtractor has the session open (window at $main_x,$main_y)"

# The plug-in in the track's list (the Bus column of track 1).
editor_window() { xdotool search --name "^Vemra Duru - Track 1" | head -1; }
xdotool mousemove $((main_x + 182)) $((main_y + 180)) click --repeat 2 --delay 80 1
wait_for 30 editor_window || fail "the plug-in's editor did not open"
editor=$(editor_window)
# A blank window has one colour; the panel has thousands.
painted() {
    import -window "$editor" "$out/editor.png" && colours=$(convert "$out/editor.png" -format %k info:) && [ "$colours" -gt 1000 ]
}
colours=0
wait_for 30 painted || fail "the editor's window stays blank ($colours colours)"
eval "$(xdotool getwindowgeometry --shell "$editor")"
echo "qtractor-clap: the editor is open, ${WIDTH}x${HEIGHT} at $X,$Y, $colours colours"
xwd -root -silent | convert xwd:- "$out/screen.png"

# Play the phrase from the start while recording the master output.
xdotool mousemove $((main_x + 300)) $((main_y + 400)) click 1
sleep 0.5
xdotool key Home
sleep 0.5
jack_rec -f "$out/phrase.wav" -d 4 Qtractor:Master/out_1 Qtractor:Master/out_2 > "$work/jack_rec.log" 2>&1 &
recorder=$!
sleep 0.3
xdotool key space
wait "$recorder" || fail "jack_rec failed: $(cat "$work/jack_rec.log")"
xdotool key space
peak=$(sox "$out/phrase.wav" -n stat 2>&1 | sed -n 's/^Maximum amplitude: *//p')
echo "qtractor-clap: Qtractor's master output while the phrase plays: peak $peak"
awk -v p="$peak" 'BEGIN { exit !(p > 0.05) }' || fail "the recording is silent (peak $peak)"
kill -0 "$qtractor_pid" || fail "Qtractor ended while playing (see $out/qtractor.log)"
echo "qtractor-clap: passed; pictures and recording in $out"
