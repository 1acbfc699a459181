# Fair back-pressure, latest wins, on the real hfpanel with --rigctld at 4800 baud: a client that
# sends 200 sets in one write, a second client's few sets meanwhile, and a synchronous client far
# faster than the line takes sets are all answered and none is closed; the waiting sets coalesce
# (far fewer reach the line than were sent), and afterwards every read gives the last set, never
# an earlier one of the radio's lagging reports.
source "$(dirname "$0")/lib.sh"

command -v python3 >/dev/null || fail "python3 is missing"
TRACE="$E2E_TMP/trace"
start_panel_with_rigctld --simulate --trace "$TRACE"
wait_row 1 "│  14.19500 MHz  │"

timeout 60 python3 - "$PORT" >"$E2E_TMP/py.out" 2>&1 <<'PY' || fail "the clients failed: $(tail -5 "$E2E_TMP/py.out")"
import socket, sys, threading, time
port = int(sys.argv[1])

def connect():
    s = socket.create_connection(("127.0.0.1", port), timeout=20)
    return s, s.makefile("r")

def answers(f, n, who):
    for i in range(n):
        line = f.readline()
        if line != "RPRT 0\n":
            raise SystemExit(f"{who}: answer {i} was {line!r}")

burst, burst_in = connect()
other, other_in = connect()
sync, sync_in = connect()
# 200 sets in one write, and while they wait a second client's ten ordinary sets.
burst.sendall("".join(f"F {14000000 + 100 * i}\n" for i in range(200)).encode())
def other_sets():
    for i in range(10):
        other.sendall(f"M {'USB' if i % 2 else 'LSB'} 0\n".encode())
        answers(other_in, 1, "second client")
t = threading.Thread(target=other_sets)
t.start()
answers(burst_in, 200, "burst client")
t.join()
# A synchronous client, far faster than the 34 sets a second the line takes.
start = time.monotonic()
for i in range(150):
    sync.sendall(f"F {7000000 + 1000 * i}\n".encode())
    answers(sync_in, 1, "synchronous client")
rate = 150 / (time.monotonic() - start)
last = 7000000 + 1000 * 149
print(f"synchronous client: {rate:.0f} sets/s")
# Reads never go back: every read for 3 s gives the last set.
end = time.monotonic() + 3
reads = 0
while time.monotonic() < end:
    sync.sendall(b"f\n")
    got = int(sync_in.readline())
    if got != last:
        raise SystemExit(f"read {got} after the last set {last}")
    reads += 1
    time.sleep(0.02)
print(f"{reads} reads gave {last}")
if rate < 34:
    raise SystemExit(f"the synchronous client ran at only {rate:.0f} sets/s")
for s in (burst, other, sync):
    s.sendall(b"q\n")
PY
cat "$E2E_TMP/py.out"
sets=$(grep -cE "> F[AB][0-9]{11};" "$TRACE")
((sets < 200)) || fail "$sets frequency sets reached the line for 350 sent: none coalesced"
echo "$sets frequency sets on the line for 350 sent"
grep -qF "closed:" <<<"$(screen_text)" && fail "a client was closed: $(row 24)"
wait_row 1 "│   7.14900 MHz  │"

t send-keys -t e2e F10
[[ $(exit_status) == 0 ]] || fail "F10 should end with status 0"
echo "PASS"
