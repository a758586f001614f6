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

for name in manifest.ttl dsp.ttl ui.ttl; do
    [ -f "$bundle/$name" ] || fail "$name is missing from $bundle"
done

# serdi resolves the relative names against the file's own address, as hosts do.
for ttl in "$bundle"/*.ttl; do
    base="file://$(cd "$(dirname "$ttl")" && pwd)/$(basename "$ttl")"
    if ! serdi -i turtle -o ntriples "$ttl" "$base" > "$work/$(basename "$ttl").nt" 2> "$work/serdi.err" \
       || [ -s "$work/serdi.err" ]; then
        fail "serdi does not parse $(basename "$ttl"):"
        cat "$work/serdi.err" >&2
    fi
done

# Only the build's bundle folder and the LV2 vocabularies that Debian installs (lv2-dev).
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
expect "$work/info" "^[[:space:]]*Class:[[:space:]]+Instrument Plugin$" "the class"
expect "$work/info" "^[[:space:]]*Author:[[:space:]]+Vemra Instruments$" "the maker"
expect "$work/info" "^[[:space:]]*Author Email:[[:space:]]+mailto:" "the maker's email as a mailto: address"
expect "$work/info" "^[[:space:]]*Author Homepage:[[:space:]]+https://vemra-instruments.com$" "the maker's homepage"
expect "$work/info" "^[[:space:]]*Has latency:[[:space:]]+yes" "the latency port"

# Two audio outputs, no audio input: each port's block lists its types up to its symbol.
ports="$(awk '/^\tPort [0-9]+:/ { port = ""; next } /^\t\tSymbol:/ { print port; next } /^\t\t/ { port = port $0 }' "$work/info")"
audio_out="$(echo "$ports" | grep "AudioPort" | grep -c "OutputPort" || true)"
audio_in="$(echo "$ports" | grep "AudioPort" | grep -c "InputPort" || true)"
[ "$audio_out" = 2 ] || fail "$audio_out audio outputs instead of 2"
[ "$audio_in" = 0 ] || fail "$audio_in audio inputs instead of none"

# MIDI comes in through an input port that says it takes MIDI events.
nt="$work/dsp.ttl.nt"
rdf_type="<http://www.w3.org/1999/02/22-rdf-syntax-ns#type>"
midi_ports="$(grep -F "<http://lv2plug.in/ns/ext/atom#supports> <http://lv2plug.in/ns/ext/midi#MidiEvent>" "$nt" | awk '{ print $1 }')"
inputs="$(grep -F "$rdf_type <http://lv2plug.in/ns/lv2core#InputPort>" "$nt" | awk '{ print $1 }')"
[ -n "$midi_ports" ] && echo "$inputs" | grep -qxF "$midi_ports" || fail "no input port takes MIDI events"

# Every automatable parameter under its name, writable by the host, and nothing else.
parameters="$(grep -cF "$rdf_type <http://lv2plug.in/ns/lv2core#Parameter>" "$nt" || true)"
writable="$(grep -cF "<http://lv2plug.in/ns/ext/patch#writable>" "$nt" || true)"
[ "$parameters" = 35 ] || fail "dsp.ttl declares $parameters parameters instead of 35"
[ "$writable" = 35 ] || fail "dsp.ttl makes $writable parameters writable instead of 35"
for name in "Filter Cutoff" "Filter Resonance" "LFO Amount" "LFO Rate" "Filter Envelope Amount" \
            "Filter Velocity" "Main Level" "Volume Velocity" "Attack" "Decay" "Sustain" "Release" \
            "Octave" "Triangle Level" "Saw Level" "Square Level" "Sub -1 Level" "Sub -2 Level" \
            "Noise Level" "Chorus Depth" "Overdrive" "Filter Key Follow" "Master Tune" "Pitch Bend Range" \
            "Voice Mode" "Note Priority" "Glide Time" "Glide Mode" "Unison Detune" "Velocity Curve" \
            "Pressure to Cutoff" "Pressure to Vibrato" "Slide to Cutoff" "MPE" "MPE Note Bend Range"; do
    grep -qF "<http://www.w3.org/2000/01/rdf-schema#label> \"$name\" ." "$nt" || fail "no parameter labelled \"$name\""
done

# The twelve programs, as lilv lists the presets by label.
awk '/^\tPresets:/ { on = 1; next } on && /^$/ { exit } on { sub (/^[[:space:]]+/, ""); if ($0 != "") print }' \
    "$work/info" | sort > "$work/presets"
printf '%s\n' "Default Preset" "Soft Duru Strings" "Analog Bass" "Square Pluck" "Hollow Keys" "Resonant Sweep" \
               "Sub Organ" "Triangle Bell" "Noise Wash" "Driven Lead" "Chorus Pulse" "Init Duru" | sort > "$work/programs"
diff "$work/programs" "$work/presets" > /dev/null || fail "the presets are $(tr '\n' ',' < "$work/presets") not the twelve programs"

if [ "$failures" -gt 0 ]; then
    echo "--- lv2info $uri" >&2
    cat "$work/info" >&2
    exit 1
fi
echo "serdi, lv2ls and lv2info read $bundle cleanly"
