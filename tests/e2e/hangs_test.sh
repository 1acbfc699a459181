# Nothing outside the program holds it up: a FIFO where the lock file goes, a trace reader that
# stopped reading, a name server that never answers for the other port. In each case the panel
# follows the radio on its selected port, and F10 or SIGTERM ends it within a second with the
# terminal given back.
source "$(dirname "$0")/lib.sh"

# The radio answers far above the line rate, so that the key storms below (which make the trace
# traffic) leave no backlog of replies behind them.
start_sim --rate 200000
LOCKS="$E2E_TMP/locks"
mkdir -p "$LOCKS"
export HFPANEL_LOCK_DIR="$LOCKS"

now_ms() { date +%s%3N; }

# end_quickly HOW STATUS WHAT: ends the panel by HOW (F10 or a signal name) and expects STATUS
# within one second, and the terminal given back.
end_quickly() {
  local start status elapsed
  start=$(now_ms)
  if [[ $1 == F10 ]]; then t send-keys -t e2e F10; else kill -"$1" "$PANEL_PID"; fi
  wait_until 5 test -s "$E2E_TMP/status" || fail "$3: the panel did not end after $1"
  elapsed=$(($(now_ms) - start))
  status=$(cat "$E2E_TMP/status")
  [[ $status == "$2" ]] || fail "$3: exit status $status after $1, expected $2"
  ((elapsed < 1000)) || fail "$3: $1 took $elapsed ms to end the panel"
  echo "$3: $1 ended the panel in $elapsed ms"
  expect_restored "$3"
}

# type_frequency MHZ: types a VFO A frequency; the radio's answer puts it on row 1.
type_frequency() {
  t send-keys -t e2e F7
  wait_row 23 "VFO A: What Frequency?" 15 || return 1  # after a storm's paced commands
  t send-keys -t e2e "$1" Enter
  wait_row 1 "$2" 2
}

# follows_the_radio WHAT: two typed frequencies come back from the radio at once (typed values,
# not steps, as a key storm before may have lost some of its keys to the full key ring).
follows_the_radio() {
  type_frequency 7.1 "│   7.10000 MHz  │" || fail "$1"
  type_frequency 14.195 "│  14.19500 MHz  │" || fail "$1"
}

# A FIFO under the lock file's name: neither opened for reading (that would wait for a writer)
# nor taken for a lock. The port is used without one, and row 24 says so.
device=$(readlink -f "$SIM_PTY")
device=${device#/dev/}
LOCK_FIFO="$LOCKS/LCK..${device//\//_}"
mkfifo "$LOCK_FIFO"
for how in F10 TERM; do
  start_panel --com1 "$SIM_PTY" --com2 "$E2E_TMP/no-com2"
  wait_row 1 "│  14.19500 MHz  │"
  wait_row 24 "COM1 $SIM_PTY: untrusted lock file, used without one"
  wait_panel_pid
  follows_the_radio "a FIFO as the lock file"
  [[ $how == F10 ]] && status=0 || status=143
  end_quickly "$how" "$status" "FIFO as the lock file"
  [[ -p $LOCK_FIFO ]] || fail "the FIFO in the lock folder was removed"
  stop_panel
done
rm -f "$LOCK_FIFO"

# Ctrl-S in the panel's terminal does not stop its output (and so the program): the panel goes
# on following the radio and ends at once.
start_panel --com1 "$SIM_PTY" --com2 "$E2E_TMP/no-com2"
wait_row 1 "│  14.19500 MHz  │"
wait_panel_pid
t send-keys -t e2e C-s
follows_the_radio "after Ctrl-S"
end_quickly TERM 143 "Ctrl-S in the terminal"
stop_panel

# storm_until TIMEOUT COMMAND...: types Up and Down in groups of 8 pairs (48 bytes: more at once
# would be a paste, which sends nothing) until COMMAND succeeds; after each group COMMAND is
# polled for a moment, so that the groups reach the panel one by one.
storm_until() {
  local deadline=$((SECONDS + $1)) group=() i
  shift
  for ((i = 0; i < 8; ++i)); do group+=(Up Down); done
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    t send-keys -t e2e "${group[@]}"
    for ((i = 0; i < 15; ++i)); do
      "$@" && return 0
      sleep 0.02
    done
  done
}

# A trace FIFO whose reader stopped reading, its pipe made small so that it fills at once.
TRACE_FIFO="$E2E_TMP/trace.fifo"
mkfifo "$TRACE_FIFO"
python3 -c '
import fcntl, os, sys, time
fd = os.open(sys.argv[1], os.O_RDONLY | os.O_NONBLOCK)
fcntl.fcntl(fd, 1031, 4096)  # F_SETPIPE_SZ
open(sys.argv[2], "w").write("ready\n")
time.sleep(90)' "$TRACE_FIFO" "$E2E_TMP/reader.ready" &
E2E_PIDS+=($!)
wait_until 5 test -s "$E2E_TMP/reader.ready" || fail "the stalled trace reader did not start"
for how in F10 TERM; do
  start_panel --com1 "$SIM_PTY" --com2 "$E2E_TMP/no-com2" --trace "$TRACE_FIFO"
  wait_row 1 "│  14.19500 MHz  │"
  wait_panel_pid
  storm_until 10 row_has 24 "Trace file takes nothing, lines held back" ||
    fail "row 24 never showed 'Trace file takes nothing, lines held back': $(row 24)"
  follows_the_radio "a stalled trace reader"
  [[ $how == F10 ]] && status=0 || status=143
  end_quickly "$how" "$status" "stalled trace reader"
  stop_panel
done

# The trace on a disk that fills up (a small tmpfs in a mount namespace of the panel's own): the
# operator reads on row 24 that the trace is incomplete, the panel goes on, and the file holds
# whole lines only.
if unshare -rm true 2>/dev/null; then
  mkdir -p "$E2E_TMP/disk"
  cat >"$E2E_TMP/small_disk.sh" <<SH
mount -t tmpfs -o size=8k tmpfs "$E2E_TMP/disk" || exit 92
echo \$\$ >"$E2E_TMP/wrapper.pid"
"$HFPANEL" "\$@"
status=\$?
trace="$E2E_TMP/disk/trace"
if [[ -s \$trace && -z \$(tail -c 1 "\$trace") ]] &&
   ! grep -qvE '^[0-9]+\.[0-9]{6} (COM[12] [<>]|TRACE !) ' "\$trace"; then
  echo whole >"$E2E_TMP/trace.verdict"
else
  echo torn >"$E2E_TMP/trace.verdict"
fi
exit \$status
SH
  HFPANEL="unshare -rm bash $E2E_TMP/small_disk.sh" start_panel \
    --com1 "$SIM_PTY" --com2 "$E2E_TMP/no-com2" --trace "$E2E_TMP/disk/trace"
  wait_row 1 "│  14.19500 MHz  │"
  wait_until 5 test -s "$E2E_TMP/wrapper.pid" || fail "the small disk was not set up"
  wait_until 5 pgrep -P "$(cat "$E2E_TMP/wrapper.pid")" -x hfpanel >/dev/null || fail "no panel"
  PANEL_PID=$(pgrep -P "$(cat "$E2E_TMP/wrapper.pid")" -x hfpanel)
  storm_until 15 eval 'row 24 | grep -qE "Trace (file|incomplete).*No space left on device"' ||
    fail "row 24 never told of the full disk: $(row 24)"
  follows_the_radio "a full disk under the trace"
  end_quickly F10 0 "trace on a full disk"
  [[ $(cat "$E2E_TMP/trace.verdict") == whole ]] || fail "the trace on the full disk holds a torn line"
  stop_panel
else
  echo "SKIP: no user namespaces here, the full disk is not tested"
fi

# The trace under a file size limit (ulimit -f): the write past it fails instead of killing the
# panel with SIGXFSZ, row 24 says why, and the file ends on a whole line.
printf 'ulimit -f 4\nexec "%s" "$@"\n' "$HFPANEL" >"$E2E_TMP/limited.sh"
HFPANEL="bash $E2E_TMP/limited.sh" start_panel --com1 "$SIM_PTY" --com2 "$E2E_TMP/no-com2" \
  --trace "$E2E_TMP/limited.trace"
wait_row 1 "│  14.19500 MHz  │"
wait_panel_pid
storm_until 15 eval 'row 24 | grep -qE "Trace (file|incomplete).*File too large"' ||
  fail "row 24 never told of the file size limit: $(row 24)"
follows_the_radio "a trace at its file size limit"
end_quickly F10 0 "trace at the file size limit"
[[ $(stat -c %s "$E2E_TMP/limited.trace") -le 4096 && -z $(tail -c 1 "$E2E_TMP/limited.trace") ]] ||
  fail "the trace at its size limit does not end on a whole line"
stop_panel

# COM2 is tcp:NAME, and the name server never answers (a private one, in namespaces of the
# panel's own: a user namespace for the rights, a mount namespace for resolv.conf, a network
# namespace for port 53). Lookups run out of time again and again; COM1 is not held up.
IP=$(sbin_tool ip)
if [[ -n $IP ]] && unshare -rmn true 2>/dev/null; then
  printf 'nameserver 127.0.0.1\noptions timeout:30 attempts:1\n' >"$E2E_TMP/resolv.conf"
  cat >"$E2E_TMP/silent_dns.py" <<'PY'
import os, select, socket, sys, time
udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
udp.bind(("127.0.0.1", 53))
tcp = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
tcp.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
tcp.bind(("127.0.0.1", 53))
tcp.listen(8)
open(sys.argv[1], "w").write("ready\n")
parent, held, end = os.getppid(), [], time.time() + 90
while time.time() < end and os.getppid() == parent:  # ends with the panel
    for s in select.select([udp, tcp], [], [], 0.5)[0]:
        if s is udp:
            udp.recvfrom(4096)
        else:
            held.append(tcp.accept()[0])
PY
  cat >"$E2E_TMP/in_namespaces.sh" <<SH
"$IP" link set lo up || exit 90
mount --bind "$E2E_TMP/resolv.conf" /etc/resolv.conf || exit 91
python3 "$E2E_TMP/silent_dns.py" "$E2E_TMP/dns.ready" &
until test -s "$E2E_TMP/dns.ready"; do sleep 0.02; done
exec "$HFPANEL" "\$@"
SH
  for how in F10 TERM; do
    rm -f "$E2E_TMP/dns.ready"
    HFPANEL="unshare -rmn bash $E2E_TMP/in_namespaces.sh" start_panel \
      --com1 "$SIM_PTY" --com2 tcp:radio.hf-test:4001
    wait_row 1 "│  14.19500 MHz  │" 5
    wait_panel_pid
    # Over several of COM2's attempts (one a second, each given two seconds).
    for round in 1 2 3; do follows_the_radio "a name server that never answers ($round)"; done
    [[ $how == F10 ]] && status=0 || status=143
    end_quickly "$how" "$status" "name server that never answers"
    stop_panel
  done
else
  echo "SKIP: no user namespaces here, the silent name server is not tested"
fi
echo "PASS"
