# The real hfpanel at 1200 baud on a pty whose master notes when bytes arrive: the start-up
# burst, a key's command and the ending's RX; keep at least one character time between bytes (the
# burst's pause after each command on top), whole and in order.
#
# The reader cannot tell when a byte left the program, only between which two of its own clock
# readings it arrived: after the last read that found the pty empty, and by the end of the read
# that returned it. A reader (or the pty's kernel worker) that runs late stamps bytes late, and
# they seem to come together: on a loaded machine, gaps of well under a millisecond were stamped
# so, each right after a byte stamped late. The interval still holds every byte. So each span of
# bytes is judged by the longest it can have taken (from the earlier byte's empty read to the
# later byte's read), which no late wake-up can shorten, and it must be at least its line time.
# That bound is about one character longer than the span itself, so a program that sends the
# burst a tenth too fast, skips its pauses or does not pace at all fails.
source "$(dirname "$0")/lib.sh"

COM1="$E2E_TMP/com1"
python3 -c '
import os, select, sys, time
master, slave = os.openpty()
os.set_blocking(master, False)
os.symlink(os.ttyname(slave), sys.argv[1])
empty_at = time.monotonic_ns()
with open(sys.argv[2], "w", buffering=1) as out:
    while True:
        before = time.monotonic_ns()
        try:
            data = os.read(master, 4096)
        except BlockingIOError:
            empty_at = before  # whatever comes next arrived after this
            select.select([master], [], [])
            continue
        except OSError:
            break
        if not data:
            break
        read_at = time.monotonic_ns()
        for byte in data:  # arrived after, arrived by, the byte
            out.write("%d %d %d\n" % (empty_at, read_at, byte))
' "$COM1" "$E2E_TMP/arrivals" &
E2E_PIDS+=($!)
wait_until 5 test -e "$COM1" || fail "the timestamping reader made no pty"

wire() { awk '{printf "%c", $3}' "$E2E_TMP/arrivals" 2>/dev/null; }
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
rows = [[int(field) for field in line.split()] for line in open(sys.argv[1])]
after = [r[0] for r in rows]
by = [r[1] for r in rows]
data = bytes(r[2] for r in rows)
burst_end = len(sys.argv[2])
least = []
for i in range(len(data) - 1):
    pause = data[i] == ord(";") and i < burst_end - 1  # the burst's half character after each
    least.append(character * (1.5 if pause else 1.0))
# The key's command and the ending's RX; came later, when the line had been quiet: those two
# gaps are only held to the character time. Both stamps are on one clock; the millisecond is for
# the pty's kernel worker, which can hand a byte over after the reader found the pty empty.
slack = 1_000_000
bad = []
for i in range(len(least)):
    span = 0
    for j in range(i, len(least)):
        span += least[j]
        longest = by[j + 1] - after[i]
        if longest < span - slack:
            bad.append("bytes %d to %d: at most %.3f ms for %.3f" % (i, j + 1, longest / 1e6,
                                                                    span / 1e6))
# A late stamp makes one gap short and the one before it long by as much, so the median of the
# gaps as stamped stays where the program put it: held to its least within 0.25 ms, it catches
# a line a few percent too fast, which the bound above (a character longer than the span) lets
# through.
excess = sorted(by[i + 1] - by[i] - least[i] for i in range(len(least)))
if excess[len(excess) // 2] < -250_000:
    bad.append("median gap short by %.3f ms" % (-excess[len(excess) // 2] / 1e6))
stamped = sorted(by[i + 1] - by[i] for i in range(len(by) - 1))
print("gaps as stamped (ms): shortest %.3f, median %.3f; character time %.3f" %
      (stamped[0] / 1e6, stamped[len(stamped) // 2] / 1e6, character / 1e6))
if bad:
    print("\n".join(bad[:10]))
    sys.exit(1)
PY
echo "PASS"
