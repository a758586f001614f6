#!/usr/bin/env bash
# Reads the built LV2 bundle as LV2's own tools do: every Turtle file parses with serdi, and
# lilv (lv2ls, lv2info) finds the plug-in by its URI with its ports, parameters and presets,
# without a word about anything it cannot read.
#   lv2-bundle-check.sh BUNDLE
set -euo pipefail

bundle="$1"
uri="https://vemra-instruments.com/plugins/vemra-duru"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
expect() {  # expect FILE PATTERN WHAT: an extended regular expression that must match a line
    grep -Eq -- "$2" "$1" || fail "$3 (no line matches /$2/)"
}

for name in manifest.ttl dsp.ttl ui.ttl presets.ttl; do
    [ -f "$bundle/$name" ] || fail "$name is missing from $bundle"
done

for ttl in "$bundle"/*.ttl; do
    if ! serdi -i turtle -o ntriples "$ttl" > "$work/triples" 2> "$work/serdi.err" || [ -s "$work/serdi.err" ]; then
        fail "serdi does not parse $(basename "$ttl"):"
        cat "$work/serdi.err" >&2
    fi
done

# Only the build's bundle folder and the LV2 specifications Debian installs.
LV2_PATH="$(dirname "$bundle")"
for specs in /usr/lib/lv2 /usr/lib/x86_64-linux-gnu/lv2; do
    [ -d "$specs" ] && LV2_PATH="$LV2_PATH:$specs"
done
export LV2_PATH

lv2ls > "$work/ls" 2> "$work/ls.err"
[ "$(grep -cFx "$uri" "$work/ls")" = 1 ] || fail "lv2ls does not list $uri once: $(tr '\n' ' ' < "$work/ls")"
[ -s "$work/ls.err" ] && { fail "lv2ls warns:"; cat "$work/ls.err" >&2; }

if ! lv2info "$uri" > "$work/info" 2> "$work/info.err"; then
    fail "lv2info cannot read $uri"
fi
[ -s "$work/info.err" ] && { fail "lv2info warns:"; cat "$work/info.err" >&2; }

expect "$work/info" "^[[:space:]]*Name:[[:space:]]+Vemra Duru$" "the name"
expect "$work/info" "^[[:space:]]*Class:[[:space:]]+Instrument$" "the class"
expect "$work/info" "^[[:space:]]*Author Name:[[:space:]]+Vemra Instruments$" "the maker"
expect "$work/info" "^[[:space:]]*Has Latency:[[:space:]]+yes" "the latency port"

# Two audio outputs, no audio input, an atom input that takes MIDI.
audio_out="$(awk '/^\tPort [0-9]+:/ { port = "" } /^\t\tType:/ { port = port $0 } /^\t\tSupports:/ { port = port $0 }
                  /^\t\tSymbol:/ { if (port ~ /AudioPort/ && port ~ /OutputPort/) n++ } END { print n + 0 }' "$work/info")"
audio_in="$(awk '/^\tPort [0-9]+:/ { port = "" } /^\t\tType:/ { port = port $0 }
                 /^\t\tSymbol:/ { if (port ~ /AudioPort/ && port ~ /InputPort/) n++ } END { print n + 0 }' "$work/info")"
[ "$audio_out" = 2 ] || fail "$audio_out audio outputs instead of 2"
[ "$audio_in" = 0 ] || fail "$audio_in audio inputs instead of none"
expect "$work/info" "http://lv2plug.in/ns/ext/midi#MidiEvent" "a port that takes MIDI"

# Every automatable parameter under its name, and the twelve programs as presets.
for name in "Filter Cutoff" "Filter Resonance" "LFO Amount" "LFO Rate" "Filter Envelope Amount" \
            "Filter Velocity" "Main Level" "Volume Velocity" "Attack" "Decay" "Sustain" "Release" \
            "Octave" "Triangle Level" "Saw Level" "Square Level" "Sub -1 Level" "Sub -2 Level" \
            "Noise Level" "Chorus Depth" "Overdrive" "Filter Key Follow" "Master Tune" "Pitch Bend Range"; do
    grep -Fq -- "\"$name\"" "$bundle/dsp.ttl" || fail "dsp.ttl has no parameter labelled \"$name\""
done
parameters="$(grep -c "a lv2:Parameter" "$bundle/dsp.ttl" || true)"
[ "$parameters" = 24 ] || fail "dsp.ttl declares $parameters parameters instead of 24"
presets="$(grep -cE "^[[:space:]]+$uri.*preset[0-9]+" "$work/info" || true)"
[ "$presets" = 12 ] || fail "lv2info lists $presets presets instead of 12"

if [ "$failures" -gt 0 ]; then
    echo "--- lv2info $uri" >&2
    cat "$work/info" >&2
    exit 1
fi
echo "serdi, lv2ls and lv2info read $bundle cleanly"
