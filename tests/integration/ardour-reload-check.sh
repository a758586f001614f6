#!/usr/bin/env bash
# Builds an Ardour session as a musician does (a MIDI track with the instrument, a factory
# program from Ardour's preset list, then some of its parameters moved with Ardour's controls),
# saves it, and reopens it twice in fresh Ardour processes, saving in between. After each step
# it reads the four moved parameters twice: as Ardour's controls show them, and as the plug-in
# itself stores them in the state that Ardour saves with the session. Every reading must give
# the values the musician set.
#   ardour-reload-check.sh BUNDLE.vst3
# Needs Ardour 7 (ardour7-lua and its VST3 scanner) and python3. With ARDOUR_RELOAD_KEEP=DIR
# the sessions and Ardour's output are kept in DIR.
set -euo pipefail

bundle="$(cd "$1" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
lua="$here/ardour-reload.lua"
scanner=/usr/lib/ardour7/ardour-vst3-scanner
started=$(date +%s%N)

command -v ardour7-lua > /dev/null || { echo "SKIP: ardour7-lua is not installed"; exit 77; }
[ -x "$scanner" ] || { echo "SKIP: $scanner is missing"; exit 77; }

ardour=""   # the Ardour process of the step under way
cleanup() {
    [ -n "$ardour" ] && kill -KILL "$ardour" 2> /dev/null || true
    [ -z "${ARDOUR_RELOAD_KEEP:-}" ] && rm -rf "$work"
    return 0
}
if [ -n "${ARDOUR_RELOAD_KEEP:-}" ]; then
    work="$ARDOUR_RELOAD_KEEP"
    rm -rf "$work"
    mkdir -p "$work"
else
    work="$(mktemp -d)"
fi
trap cleanup EXIT

# Ardour always looks in ~/.vst3: a HOME of its own gives it this bundle and no other, and a
# plug-in cache and configuration of its own.
export HOME="$work/home"
mkdir -p "$HOME/.vst3"
cp -r "$bundle" "$HOME/.vst3/"
# Ardour trusts its scanner's record of a bundle only if it is newer than the module, and the
# record's time has whole seconds: a module copied in the same second would count as changed.
find "$HOME/.vst3" -exec touch -d '1 minute ago' {} +
LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" -f -q "$HOME/.vst3/$(basename "$bundle")" > "$work/scan.log" 2>&1 \
    || { echo "FAIL: Ardour's scanner does not load $bundle:" >&2; cat "$work/scan.log" >&2; exit 1; }

# One step of ardour-reload.lua, in an Ardour process of its own. A step takes a few seconds.
# Ardour sometimes hangs or aborts on its way out after it has done its work: a step counts as
# done once the script says so, and an Ardour that then does not exit is stopped. One that dies
# before that is tried again. One that stops moving before that (no step needs half a minute)
# is a failure, reported with where its threads wait when gdb is there to tell.
step_limit=300   # tenths of a second
ardour_step() {  # ardour_step LOG ARGS...
    local log="$1" step="$2" attempt waited
    shift
    for attempt in 1 2 3; do
        [ "$step" = build ] && rm -rf "$2"
        ardour7-lua "$lua" "$@" > "$log" 2>&1 &
        ardour=$!
        waited=0
        while kill -0 "$ardour" 2> /dev/null && ! grep -q "^done $step\$" "$log" && [ "$waited" -lt "$step_limit" ]; do
            sleep 0.1
            waited=$((waited + 1))
        done
        if grep -q "^done $step\$" "$log"; then
            for _ in $(seq 1 50); do kill -0 "$ardour" 2> /dev/null || break; sleep 0.1; done
            kill -KILL "$ardour" 2> /dev/null || true
            wait "$ardour" 2> /dev/null || true
            ardour=""
            return 0
        fi
        if kill -0 "$ardour" 2> /dev/null; then
            echo "FAIL: Ardour stopped moving during '$step' ($(tail -n 1 "$log"))" >&2
            if command -v gdb > /dev/null; then
                gdb -p "$ardour" -batch -ex "thread apply all bt 12" > "$log.threads" 2>&1 || true
                echo "--- Ardour's main thread:" >&2
                awk '/^Thread 1 /{p=1} p && /^#/' "$log.threads" | sed 's/ (.*) at / at /' | head -n 12 >&2
            fi
            kill -KILL "$ardour" 2> /dev/null || true
            wait "$ardour" 2> /dev/null || true
            ardour=""
            return 1
        fi
        wait "$ardour" 2> /dev/null || true
        ardour=""
        grep "^error " "$log" >&2 && return 1
        echo "note: Ardour ended before the end of '$step' (attempt $attempt), trying again" >&2
    done
    echo "FAIL: Ardour never finished '$step'; its last output:" >&2
    tail -n 20 "$log" >&2
    return 1
}

# The four values that the plug-in stores, read from its state in a saved session: Ardour keeps
# the VST3 component state as base64 in the processor's <chunk>, and the plug-in's own part of
# it is an XML document behind JUCE's "VC2!" mark and its length.
state_values() {  # state_values SESSION.ardour
    python3 - "$1" << 'EOF'
import base64, struct, sys
import xml.etree.ElementTree as ET

session = ET.parse(sys.argv[1])
chunks = [c.text for p in session.iter("Processor") if p.get("name") == "Vemra Duru" for c in p.iter("chunk")]
if len(chunks) != 1:
    sys.exit("the session holds %d states of the instrument" % len(chunks))
blob = base64.b64decode(chunks[0])
start = blob.find(b"VC2!")
if start < 0:
    sys.exit("the instrument's state has no VC2! document")
size = struct.unpack("<I", blob[start + 4:start + 8])[0]
state = ET.fromstring(blob[start + 8:start + 8 + size].rstrip(b"\0").decode("utf-8"))
values = {p.get("id"): p.get("value") for p in state.iter("PARAM")}
for name in ("cutoff", "resonance", "attack", "drive"):
    print(name, values.get(name, "missing"))
print("program", state.get("program", "missing"))
EOF
}

failures=0
report=""

# check CASE WHERE ACTUAL_LINES EXPECTED: ACTUAL_LINES has "id value" rows.
check() {
    local case="$1" where="$2" actual="$3" expected="$4" verdict
    verdict="$(python3 - "$expected" "$actual" << 'EOF'
import sys
expected = dict(zip(("cutoff", "resonance", "attack", "drive"), map(float, sys.argv[1].split())))
actual = {}
for line in sys.argv[2].splitlines():
    parts = line.split()
    if len(parts) >= 2:
        actual[parts[0]] = parts[1]
shown, wrong = [], []
for name, want in expected.items():
    got = actual.get(name, "missing")
    shown.append("%s %s" % (name, got))
    try:
        ok = abs(float(got) - want) <= 1e-3 + 2e-3 * abs(want)
    except ValueError:
        ok = False
    if not ok:
        wrong.append(name)
if "program" in actual:
    shown.append("program %s" % actual["program"])
print(("ok    " if not wrong else "WRONG ") + ", ".join(shown))
EOF
)"
    report+="$(printf '%-16s %-28s %s' "$case" "$where" "$verdict")"$'\n'
    [[ "$verdict" == ok* ]] || failures=$((failures + 1))
}

# Ardour's controls as ardour-reload.lua printed them: "value PHASE ID PLAIN NORMALISED".
controls() { awk -v phase="$2" '$1 == "value" && $2 == phase { print $3, $4 }' "$1"; }

edits="cutoff=700,resonance=0.85,drive=0.9,attack=15"
edited="700 0.85 15 0.9"          # cutoff (Hz), resonance, attack (ms), drive
analog_bass="320 0.18 1 0.2"      # the factory program "Analog Bass" as it ships

# name | program chosen first | edits | the values every reading must give
cases=(
    "program-edited|Analog Bass|$edits|$edited"
    "program-only|Analog Bass|-|$analog_bass"
    "edited-only|-|$edits|$edited"
)

for row in "${cases[@]}"; do
    IFS='|' read -r name program change expected <<< "$row"
    dir="$work/$name"
    log="$work/$name"
    ardour_step "$log-build.log" build "$dir" "$name" "$program" "$change" || { printf "%s" "$report"; exit 1; }
    check "$name" "built: controls" "$(controls "$log-build.log" edited)" "$expected"
    check "$name" "built: saved state" "$(state_values "$dir/$name.ardour")" "$expected"
    cp "$dir/$name.ardour" "$log-built.ardour"

    for reopen in 1 2; do
        ardour_step "$log-reopen$reopen.log" reopen "$dir" "$name" || { printf "%s" "$report"; exit 1; }
        check "$name" "reopened $reopen: controls" "$(controls "$log-reopen$reopen.log" reopened)" "$expected"
        check "$name" "reopened $reopen: state" "$(state_values "$dir/$name.ardour")" "$expected"
        cp "$dir/$name.ardour" "$log-reopened$reopen.ardour"
    done
done

printf '%s' "$report"
elapsed=$(( ($(date +%s%N) - started) / 1000000 ))
printf 'took %d.%01d s\n' $((elapsed / 1000)) $((elapsed % 1000 / 100))
if [ "$failures" -gt 0 ]; then
    echo "FAIL: $failures readings differ from the values set before the session was saved" >&2
    exit 1
fi
echo "the values set before saving survive two reopens"
