# The real hfpanel at 1200 baud on a pty whose master notes when each byte arrives: the start-up
# burst, a key's command and the ending's RX; keep at least one character time between bytes (the
# burst's pause after each command on top), whole and in order. A pty hands bytes over from a
# kernel worker, so an arrival now and then comes milliseconds late with the next right behind:
# the median gap is held to its least within 0.25 ms, and every span of bytes to its line time
# within 10 ms, which a few late arrivals cannot move and a pacing fault cannot pass.
source "$(dirname "$0")/lib.sh"

COM1="$E2E_TMP/com1"
python3 -c '
import os, sys, time
master, slave = os.openpty()
os.symlink(os.ttyname(slave), sys.argv[1])
with open(sys.argv[2], "w", buffering=1) as out:
    while True:
        data = os.read(master, 1)
        if not data:
            break
        out.write("%d %d\n" % (time.monotonic_ns(), data[0]))
' "$COM1" "$E2E_TMP/arrivals" &
E2E_PIDS+=($!)
wait_until 5 test -e "$COM1" || fail "the timestamping reader made no pty"

wire() { awk '{printf "%c", $2}' "$E2E_TMP/arrivals" 2>/dev/null; }
wire_is() { [[ "$(wire)" == "$1" ]]; }
expect_wire() { wait_until 10 wire_is "$1" || fail "the wire should hold '$1' but holds '$(wire)'"; }

start_panel --com1 "$COM1" --com2 "$E2E_TMP/no-com2" --baud 1200
wait_for_text "Band Select"
burst="ID;FR;AI1;FA;FB;MR0 00;MD0;RC;IF;"
expect_wire "$burst"
t send-keys -t e2e Up  # nothing reported a frequency: VFO A from 0.0 to 1.0
expect_wire "${burst}FA00001000000;"
t send-keys -t e2e F10
[[ $(exit_status) == 0 ]] || fail "F10 should end with status 0, got $(cat "$E2E_TMP/status")"
# The radio never said that it receives: the ending switched it to receive, and waited for it.
expect_wire "${burst}FA00001000000;RX;"

# 1200 baud, 8N1: ten bits of 833 333 ns each, the pacing unit rounded up to 833 334 ns.
python3 - "$E2E_TMP/arrivals" "$burst" <<'PY' || fail "the gaps on the wire are short"
import sys
character = 10 * 833_334
rows = [line.split() for line in open(sys.argv[1])]
at = [int(r[0]) for r in rows]
data = bytes(int(r[1]) for r in rows)
burst_end = len(sys.argv[2])
least = []
for i in range(len(data) - 1):
    pause = data[i] == ord(";") and i < burst_end - 1  # the burst's half character after each
    least.append(character * (1.5 if pause else 1.0))
# The key's command and the ending's RX; came later, when the line had been quiet: those two
# gaps are only held to the character time.
jitter = 10_000_000
bad = []
excess = sorted(at[i + 1] - at[i] - least[i] for i in range(len(least)))
if excess[len(excess) // 2] < -250_000:
    bad.append("median gap short by %.3f ms" % (-excess[len(excess) // 2] / 1e6))
for i in range(len(least)):
    span = 0
    for j in range(i, len(least)):
        span += least[j]
        if at[j + 1] - at[i] < span - jitter:
            bad.append("bytes %d to %d: %.3f ms for %.3f" % (i, j + 1, (at[j + 1] - at[i]) / 1e6,
                                                            span / 1e6))
gaps = [(at[i + 1] - at[i]) / 1e6 for i in range(len(at) - 1)]
print("gaps (ms): shortest %.3f, median %.3f, character time %.3f" %
      (min(gaps), sorted(gaps)[len(gaps) // 2], character / 1e6))
if bad:
    print("\n".join(bad[:10]))
    sys.exit(1)
PY
echo "PASS"
