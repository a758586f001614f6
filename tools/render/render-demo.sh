#!/usr/bin/env bash
# Renders the demo phrase through every factory program of the installed bundle into demo/
# of the checkout: demo/demo-phrase.mid and one WAV file per program, NN-program-name.wav.
#
# Environment: BUILD_DIR (default build) locates vemra-render; VEMRA_BUNDLE (default
# ~/.vst3/Vemra Duru.vst3) is the bundle played (a .lv2 bundle or the .clap plug-in too).
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-build}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
renderer="$build/VemraDuru_artefacts/Release/vemra-render"
bundle="${VEMRA_BUNDLE:-$HOME/.vst3/Vemra Duru.vst3}"
out="$root/demo"

fail() { echo "render-demo.sh: $*" >&2; exit 1; }
[ -x "$renderer" ] || fail "no renderer at $renderer; build first (make build)"
[ -e "$bundle" ] || fail "no installed bundle at $bundle; install it first (make install)"

mkdir -p "$out"
rm -f "$out"/[0-9][0-9]-*.wav
"$renderer" --write-demo-midi "$out/demo-phrase.mid"

programs="$("$renderer" --plugin "$bundle" --list-programs)"
while IFS=$'\t' read -r number name; do
    slug="$(printf '%s' "$name" | tr '[:upper:]' '[:lower:]' | sed -e 's/[^a-z0-9]\{1,\}/-/g' -e 's/^-//' -e 's/-$//')"
    file="$(printf '%s/%02d-%s.wav' "$out" "$number" "$slug")"
    "$renderer" --plugin "$bundle" --program "$number" "$out/demo-phrase.mid" "$file"
    echo "  $(basename "$file")  ($name)"
done <<< "$programs"

echo "The demo phrase through each factory program is in $out/"
