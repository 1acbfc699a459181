# The Hamlib link (--rig-model) in tmux at 80x25: every key against Hamlib's dummy radio (model 1,
# in the library itself) changes the radio and the panel shows what the radio then says; through
# a running rigctld (--rig-model 2, Debian's rigctld -m 1 behind it) rigctl reads the changes the
# panel made, the panel shows what rigctl set, and the panel's own server answers rigctl on top;
# every ending unkeys.
source "$(dirname "$0")/lib.sh"

command -v rigctld >/dev/null || fail "rigctld (libhamlib-utils) is needed"

# --list-models: number, maker, model, status, filtered by a word in any case.
"$HFPANEL" --list-models dummy >"$E2E_TMP/models" || fail "--list-models failed"
grep -Eq '^ +1  Hamlib +Dummy +' "$E2E_TMP/models" || fail "no dummy in: $(cat "$E2E_TMP/models")"
grep -qv -i dummy "$E2E_TMP/models" && fail "the list is not filtered: $(cat "$E2E_TMP/models")"
"$HFPANEL" --rig-model x 2>"$E2E_TMP/bad.err" && fail "--rig-model x was taken"
grep -q "rig-model needs a whole number" "$E2E_TMP/bad.err" || fail "no message for --rig-model x"

# --- Model 1: each key, and the panel's reading of the dummy after it --------------------------
start_panel --rig-model 1 --poll-ms 100 --trace "$E2E_TMP/trace"
wait_row 1 "│  145.0000 MHz  ││  146.0000 MHz  │"
wait_row 12 "RX"
wait_row 1 "FM"

t send-keys -t e2e F7
wait_row 23 "VFO A"
t send-keys -t e2e "14.074" Enter
wait_row 1 "│  14.07400 MHz  │"
t send-keys -t e2e F2
wait_row 9 "Frequency = 14.07401 MHz"
t send-keys -t e2e F1
wait_row 9 "Frequency = 14.07400 MHz"
t send-keys -t e2e F8
wait_row 23 "VFO B"
t send-keys -t e2e "7.1" Enter
wait_row 1 "│   7.10000 MHz  │"
t send-keys -t e2e b
wait_row 9 "Function VFO B  │ Frequency =  7.10000 MHz"
t send-keys -t e2e a
wait_row 9 "Function VFO A  │ Frequency = 14.07400 MHz"
t send-keys -t e2e Up
wait_row 1 "│  15.07400 MHz  │"
t send-keys -t e2e Down
wait_row 1 "│  14.07400 MHz  │"
t send-keys -t e2e o
wait_row 1 "AM"
t send-keys -t e2e l
wait_row 6 "Lock  ON"
t send-keys -t e2e l
wait_row 6 "Lock OFF"
wait_row 9 "RIT OFF  +0.00KHz"
t send-keys -t e2e F5
wait_row 9 "RIT  ON"
t send-keys -t e2e F4
wait_row 9 "+0.01KHz"
t send-keys -t e2e F3 F3
wait_row 9 "-0.01KHz"
t send-keys -t e2e r
wait_row 9 "+0.00KHz"
t send-keys -t e2e F6
wait_row 4 "XIT   ON"
t send-keys -t e2e p
wait_row 12 "│     ON    │"
t send-keys -t e2e t
wait_row 12 "TX"
t send-keys -t e2e t
wait_row 12 "RX"
# Scanning: the dummy scans, and whether it scans cannot be read: shown unknown, nothing refused.
t send-keys -t e2e s
wait_row 9 "Scan ---"
row_has 24 "not available" && fail "the dummy's scan was refused: $(row 24)"
# Memory: M and F9 reach the dummy; its memory channels are empty (and it reads no frequency in
# memory mode), so the copy of one says so and changes nothing.
t send-keys -t e2e m
wait_row 9 "Function Memory"
t send-keys -t e2e F9
wait_row 23 "MEM CHANNEL"
t send-keys -t e2e "5" Enter
wait_row 1 "Chan =   5"
t send-keys -t e2e a
wait_row 9 "Function VFO A  │ Frequency = 14.07400 MHz"
t send-keys -t e2e M-F7
wait_row 23 "Which VFO?"
t send-keys -t e2e B
wait_row 23 "Which Memory?"
t send-keys -t e2e "5" Enter
wait_row 24 "the radio refused: memory channel 5 is empty"
row_has 1 "│   7.10000 MHz  │" || fail "the empty channel changed VFO B: $(row 1)"
# V has no counterpart in Hamlib: said, and nothing else changes.
t send-keys -t e2e v
wait_row 24 "the voice announcement: not available on this radio"
# Keyed, F10 ends within a second (switching the transmitter off on the way).
t send-keys -t e2e t
wait_row 12 "TX"
start_ms=$(date +%s%3N)
t send-keys -t e2e F10
[[ $(exit_status 5) == 0 ]] || fail "F10 did not end with 0"
elapsed=$(($(date +%s%3N) - start_ms))
((elapsed < 1500)) || fail "the ending took $elapsed ms"
expect_restored "model 1"
stop_panel
# --trace: each call to Hamlib a line before it and a line with what came back, the port named.
trace_has() {
  grep -Eq "^[0-9]+\.[0-9]{6} COM1 $1\$" "$E2E_TMP/trace" || fail "no trace line \"$1\" in:
$(head -c 3000 "$E2E_TMP/trace")"
}
trace_has "> open .* \(Hamlib model 1\)"
trace_has "< open .*: OK"
trace_has "> set_freq VFOA 14074000"
trace_has "< set_freq VFOA 14074000: OK"
trace_has "> get_freq currVFO"
trace_has "< get_freq currVFO = 14074000"
trace_has "< get_mode = AM [0-9]+"
trace_has "< set_func LOCK 1: OK"
trace_has "< get_func XIT = 1"
trace_has "< set_ptt ON: OK"
trace_has "< get_channel 5 = 0"
trace_has "< set_ptt OFF: OK"
trace_has "< close: OK"

# Idle, every poll reads the frequency, the mode and the PTT, or, sooner than Hamlib's cache time
# (500 ms) after they were last read, gives that reading again without asking Hamlib for its
# copies; the rest is read in full every few polls.
start_panel --rig-model 1 --poll-ms 50 --trace "$E2E_TMP/idle.trace"
count() { grep -Ec " COM1 $1" "$E2E_TMP/idle.trace"; }
polls() { count "(> get_mode$|< poll: the last reading again, [0-9]+ ms old)"; }
wait_until 10 eval '(($(polls) >= 40))' || fail "no 40 polls in 10 s: $(polls)"
stop_panel
all=$(polls)
full=$(count "> get_func LOCK$")
((full >= 2 && full * 3 <= all)) || fail "$full full readings in $all polls"
modes=$(count "> get_mode$")
ptts=$(count "> get_ptt$")
((ptts + 1 >= modes)) || fail "the transmitter read in $ptts of $modes polls that asked Hamlib"
# A poll gives the last reading again only while Hamlib's copies are younger than its cache time.
ages=$(grep -Eo "< poll: the last reading again, [0-9]+ ms old" "$E2E_TMP/idle.trace" |
  grep -Eo "[0-9]+ ms" | sort -n | tail -1)
[[ -n $ages && ${ages% ms} -lt 500 ]] || fail "a poll repeated a reading ${ages:-never} old"
# Both VFOs are read in full, the one in use (A) only once: as the frequency in use.
grep -q " COM1 < get_freq VFOB = " "$E2E_TMP/idle.trace" || fail "VFO B was not read"
! grep -q " COM1 > get_freq VFOA$" "$E2E_TMP/idle.trace" || fail "VFO A, in use, was read twice"

# --- Model 2 through Debian's rigctld with the dummy behind it -----------------------------------
started=""
for _ in 1 2 3 4 5; do
  RPORT=$((20000 + RANDOM % 30000))
  rigctld -P RIG -m 1 -T 127.0.0.1 -t "$RPORT" >"$E2E_TMP/rigctld.out" 2>&1 &
  RIGCTLD_PID=$!
  E2E_PIDS+=("$RIGCTLD_PID")
  if wait_until 5 rigctl -m 2 -r "127.0.0.1:$RPORT" f >/dev/null 2>&1; then
    started=yes
    break
  fi
  kill "$RIGCTLD_PID" 2>/dev/null
done
[[ -n $started ]] || fail "rigctld did not start"
peer() { timeout 10 rigctl -m 2 -P RIG -r "127.0.0.1:$RPORT" "$@" 2>>"$E2E_TMP/rigctl.err"; }
peer_says() { [[ $(peer "$@" | tr '\n' ' ') == "$WANT" ]]; }
expect_peer() {
  WANT=$1
  shift
  wait_until 10 peer_says "$@" || fail "rigctl $* printed '$(peer "$@" | tr '\n' ' ')', not '$WANT'"
}

started=""
for _ in 1 2 3 4 5; do
  PORT=$((20000 + RANDOM % 30000))
  start_panel --rig-model 2 --com1 "tcp:127.0.0.1:$RPORT" --poll-ms 100 --rigctld "127.0.0.1:$PORT"
  wait_until 10 eval 'test -s "$E2E_TMP/status" || screen_has "Band Select"'
  if ! test -s "$E2E_TMP/status"; then
    started=yes
    break
  fi
  stop_panel
done
[[ -n $started ]] || fail "the panel did not start with --rig-model 2"
wait_row 9 "Frequency = 145.0000 MHz"

# The panel's keys reach the dummy behind rigctld.
t send-keys -t e2e F7
wait_row 23 "VFO A"
t send-keys -t e2e "10.1" Enter
expect_peer "10100000 " f
t send-keys -t e2e l
expect_peer "1 " u LOCK
t send-keys -t e2e p
expect_peer "1 VFOB " s
wait_row 12 "│     ON    │"
t send-keys -t e2e t
expect_peer "1 " t
t send-keys -t e2e t
expect_peer "0 " t
t send-keys -t e2e p
expect_peer "0 VFOA " s
# What another program sets there, the panel shows.
peer F 3573000 >/dev/null
wait_row 9 "Frequency =  3.57300 MHz"
# The radio keyed at its own PTT (here by that program) shows TX within the poll interval and
# Hamlib's cache time (100 + 500 ms here; the bound leaves room for a loaded machine), and RX again.
peer T 1 >/dev/null
start_ms=$(date +%s%3N)
wait_row 12 "TX" 5
elapsed=$(($(date +%s%3N) - start_ms))
((elapsed < 1500)) || fail "the radio's own transmit showed after $elapsed ms"
peer T 0 >/dev/null
wait_row 12 "RX" 5

# The panel's own server on top: rigctl reads the panel's state and sets through it; the keyed
# client's transmit ends when it leaves.
mine() { timeout 10 rigctl -m 2 -r "127.0.0.1:$PORT" "$@" 2>>"$E2E_TMP/rigctl.err"; }
[[ $(mine f) == 3573000 ]] || fail "the panel's server read $(mine f), not 3573000"
mine F currVFO 7074000 >/dev/null || fail "a set through the panel's server failed"
expect_peer "7074000 " f
wait_row 9 "Frequency =  7.07400 MHz"
# A client that keys and stays keeps the transmitter keyed; when it leaves, it is switched off.
python3 - "$PORT" "$RPORT" "$E2E_TMP/keyed" <<'PY' || fail "the keyed client: $(cat "$E2E_TMP/keyed")"
import socket, subprocess, sys, time
port, rport, log = int(sys.argv[1]), sys.argv[2], open(sys.argv[3], "w")
client = socket.create_connection(("127.0.0.1", port), timeout=10)
client.sendall(b"T 1\n")
answer = client.recv(100)
if answer != b"RPRT 0\n":
    sys.exit(log.write(f"T 1 answered {answer!r}"))
def peer_ptt():
    return subprocess.run(["rigctl", "-m", "2", "-P", "RIG", "-r", "127.0.0.1:" + rport, "t"],
                          capture_output=True, text=True).stdout.strip()
deadline = time.monotonic() + 10
while peer_ptt() != "1":
    if time.monotonic() > deadline:
        sys.exit(log.write("the radio was never keyed"))
    time.sleep(0.05)
client.close()
PY
expect_peer "0 " t
wait_row 12 "RX"

# F10 while keyed: the radio is switched off transmit, and the panel ends at once.
t send-keys -t e2e t
expect_peer "1 " t
t send-keys -t e2e F10
[[ $(exit_status 5) == 0 ]] || fail "F10 did not end with 0"
expect_peer "0 " t
expect_restored "model 2"
exit 0
