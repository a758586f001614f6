#!/usr/bin/env bash
# Opens the editor in a real window under a virtual X display, leaves it idle and reports the CPU
# it costs: the editor's process (its own getrusage figure) and the X server that shows it
# (from /proc), each as a percentage of one core. Then the same for a window holding an empty
# JUCE component, the floor that any JUCE window on this system costs (its timers and event loop).
# The X server starts with its pointer at the screen's centre, which is over the window's panel
# but on no control: a user's mouse resting on the editor. (Resting on a control with a tooltip,
# the tooltip window adds its poll of the mouse, about 8 a second.)
#
#     tools/editor-idle-cpu.sh [seconds, default 20] [width, default 1000]
#
# Needs the screenshot tool of a build (BUILD_DIR, default build) and xvfb-run (package xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
width=${2:-1000}
tool="${BUILD_DIR:-build}/tools/artwork/vemra_screenshot"
[ -x "$tool" ] || { echo "no $tool: build first (make build)" >&2; exit 1; }

log=$(mktemp)
trap 'rm -f "$log"' EXIT

measure() {
    xvfb-run -a -s "-screen 0 1600x1200x24" "$tool" --window "$seconds" 2 "$width" "$@" >"$log" 2>&1 &
    local runner=$!

    # The X server's CPU ticks (user + system), or nothing once it is gone.
    server_ticks() {
        local pid
        pid=$(pgrep -P "$runner" -x Xvfb || true)
        [ -n "$pid" ] && awk '{ print $14 + $15 }' "/proc/$pid/stat" 2>/dev/null || true
    }

    until grep -q '^measuring' "$log" || ! kill -0 "$runner" 2>/dev/null; do sleep 0.05; done
    local start_ticks start_time end_ticks end_time
    start_ticks=$(server_ticks)
    start_time=$(date +%s.%N)
    until grep -q '^idle' "$log" || ! kill -0 "$runner" 2>/dev/null; do sleep 0.05; done
    end_ticks=$(server_ticks)
    end_time=$(date +%s.%N)
    wait "$runner" || { cat "$log" >&2; exit 1; }

    grep '^idle' "$log"
    if [ -n "$start_ticks" ] && [ -n "$end_ticks" ]; then
        awk -v a="$start_ticks" -v b="$end_ticks" -v t0="$start_time" -v t1="$end_time" -v hz="$(getconf CLK_TCK)" \
            'BEGIN { printf "  X server: %.2f %% of one core (%.2f s CPU in %.2f s)\n", 100 * (b - a) / hz / (t1 - t0), (b - a) / hz, t1 - t0 }'
    fi
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
measure
measure --empty
