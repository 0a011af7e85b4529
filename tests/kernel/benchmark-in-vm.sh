#!/bin/bash
# Inside the virtual machine (run by scripts/benchmark --usb-midi): the same
# image sent to the USB-MIDI card RUNS times by `amidi -s` and RUNS times by
# each Flashmere build named, alternated; prints, per sender, the time from the
# first to the last byte at the device's end (median, min–max) as Markdown
# table rows, with the ratio to amidi's median.
# Usage: benchmark-in-vm.sh MIDIIO IMAGE RUNS FLASHMERE...
set -u
midiio=$1 image=$2 runs=$3
shift 3
work=$(mktemp -d)
position=$(amidi -l | awk '/^I?O /{n++} /Tindral Flanger/{print n; exit}')

# One run of the sender's command line; prints the time from the first to the
# last byte, or "failed" (an exit status other than 0, or bytes that differ).
measure() {
  "$midiio" recv "$UMVM_GADGET_CARD" "$work/got.syx" 600000 > "$work/recv.txt" & local reader=$!
  until grep -q "recv ready" "$work/recv.txt" 2>/dev/null; do sleep 0.05; done
  "$@" > /dev/null 2>&1; local status=$?
  # The sender drained before it ended: its last bytes are through in moments.
  sleep 1.5; kill -TERM $reader; wait $reader
  if [ $status = 0 ] && cmp -s "$image" "$work/got.syx"; then
    sed -n 's/.*first->last \([0-9.]*\)s.*/\1/p' "$work/recv.txt"
  else
    echo "failed(status=$status,bytes=$(stat -c %s "$work/got.syx"))"
  fi
}

for ((i = 1; i <= runs; i++)); do
  echo "amidi -s: $(measure amidi -p "$UMVM_HOST_CARD" -s "$image")"
  for program in "$@"; do
    echo "$program: $(measure "$program" --autoupdate --outputid "$position" --file "$image")"
  done
done > "$work/times.txt"
cat "$work/times.txt" >&2

python3 - "$work/times.txt" <<'PY'
import statistics, sys
times = {}
for line in open(sys.argv[1]):
    sender, value = line.rsplit(": ", 1)
    times.setdefault(sender, []).append(value.strip())
def good(values):
    return [float(v) for v in values if not v.startswith("failed")]
yardstick = statistics.median(good(times["amidi -s"]) or [float("nan")])
print("| Sender | First to last byte at the device (median) | Spread (min–max) | Failed | Median / amidi's |")
print("| --- | --- | --- | --- | --- |")
for sender, values in times.items():
    g = good(values)
    if g:
        print("| %s | %.3f s | %.3f–%.3f (n=%d) | %d | %.2f |" % (sender, statistics.median(g), min(g), max(g), len(g),
                                                             len(values) - len(g), statistics.median(g) / yardstick))
    else:
        print("| %s | – | – | %d | – |" % (sender, len(values)))
PY
rm -rf "$work"
