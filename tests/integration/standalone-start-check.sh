#!/usr/bin/env bash
# The standalone program started where it cannot or need not open its window: without a display
# it says so in one line on standard error and ends with status 1 (not by a signal); asked for
# --help or --version it prints them on standard output and ends with status 0, with a display
# and without one, opening no window and no audio device.
#   standalone-start-check.sh PROGRAM
set -euo pipefail

program="$1"

if [ -z "${VEMRA_ON_XVFB:-}" ]; then
    exec env VEMRA_ON_XVFB=1 "$(dirname "$0")/../support/on-virtual-display" --screen 1280x1024x24 "$0" "$@"
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; for f in "$work"/out "$work"/err; do [ -f "$f" ] && { echo "--- ${f##*/}" >&2; cat "$f" >&2; }; done; exit 1; }

export HOME="$work/home"
mkdir -p "$HOME"
: > "$work/asound.conf"
export ALSA_CONFIG_PATH="$work/asound.conf"
export JACK_NO_START_SERVER=1

# Runs the program with a time limit; its status, output and errors land in $work.
run() {
    set +e
    timeout -s KILL 20 "$@" > "$work/out" 2> "$work/err"
    status=$?
    set -e
}

# No display: neither an unset DISPLAY nor one that names no server.
for display in unset ":97"; do
    if [ "$display" = unset ]; then run env -u DISPLAY "$program"; else run env DISPLAY="$display" "$program"; fi
    [ "$status" -lt 128 ] || fail "without a display ($display) the program ended by signal $(( status - 128 ))"
    [ "$status" = 1 ] || fail "without a display ($display) the program ended with status $status, not 1"
    [ "$(wc -l < "$work/err")" = 1 ] || fail "without a display ($display) standard error holds $(wc -l < "$work/err") lines, not one"
    grep -q "no display could be opened" "$work/err" || fail "without a display ($display) the message does not say so"
done

# --help and --version, on the display of this test and without one; no window may appear.
for display in "$DISPLAY" unset; do
    for option in --help --version; do
        if [ "$display" = unset ]; then run env -u DISPLAY "$program" "$option"; else run env DISPLAY="$display" "$program" "$option"; fi
        [ "$status" = 0 ] || fail "$option ($display) ended with status $status"
        case "$option" in
            --help) grep -q "^Usage: vemra-duru" "$work/out" || fail "--help ($display) printed no usage" ;;
            --version) grep -Eq "^vemra-duru [0-9]+\.[0-9]+\.[0-9]+$" "$work/out" || fail "--version ($display) printed no version" ;;
        esac
        [ ! -s "$work/err" ] || fail "$option ($display) wrote to standard error (a window or a device was opened)"
    done
done
if xwininfo -root -tree | grep -q '"Vemra Duru'; then fail "a window was left open"; fi
[ ! -e "$HOME/.config/Vemra Duru.settings" ] || fail "answering an option wrote settings"

echo "the standalone program refused to start without a display and answered --help and --version"
