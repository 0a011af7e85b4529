#!/bin/bash
# Inside the virtual machine (run by scripts/benchmark --usb-midi): the same
# image sent to the USB-MIDI card RUNS times by `amidi -s` and RUNS times by
# Flashmere --autoupdate, alternated; prints, per sender, the time from the
# first to the last byte at the device's end, as a Markdown table row.
# Usage: benchmark-in-vm.sh FLASHMERE MIDIIO IMAGE RUNS
set -u
flashmere=$1 midiio=$2 image=$3 runs=$4
work=$(mktemp -d)
position=$(amidi -l | awk '/^I?O /{n++} /Tindral Flanger/{print n; exit}')

# One run: the sender's command line; prints the time from first to last byte, or "failed".
measure() {
  "$midiio" recv "$UMVM_GADGET_CARD" "$work/got.syx" 2000 > "$work/recv.txt" & local reader=$!
  until grep -q "recv ready" "$work/recv.txt" 2>/dev/null; do sleep 0.05; done
  "$@" > /dev/null 2>&1; local status=$?
  wait $reader
  if [ $status = 0 ] && cmp -s "$image" "$work/got.syx"; then
    sed -n 's/.*first->last \([0-9.]*\)s.*/\1/p' "$work/recv.txt"
  else
    echo failed
  fi
}

for ((i = 1; i <= runs; i++)); do
  echo "amidi $(measure amidi -p "$UMVM_HOST_CARD" -s "$image")"
  echo "flashmere $(measure "$flashmere" --autoupdate --outputid "$position" --file "$image")"
done > "$work/times.txt"
cat "$work/times.txt" >&2

python3 - "$work/times.txt" <<'PY'
import statistics, sys
times = {}
for sender, value in (line.split() for line in open(sys.argv[1])):
    times.setdefault(sender, []).append(value)
def cell(values):
    good = [float(v) for v in values if v != "failed"]
    failed = len(values) - len(good)
    if not good:
        return "all %d failed" % failed
    text = "%.3f s (%.3f–%.3f, n=%d)" % (statistics.median(good), min(good), max(good), len(good))
    return text + (", %d failed" % failed if failed else "")
a, f = times.get("amidi", []), times.get("flashmere", [])
print("| First to last byte at the device, 234826 bytes | %s | %s | %.2f |" % (
    cell(f), cell(a), statistics.median(float(v) for v in f if v != "failed") /
    statistics.median(float(v) for v in a if v != "failed")))
PY
rm -rf "$work"
