# hfpanel on tcp:127.0.0.1:PORT, a real ser2net serving the simulated radio's pty: the panel fills
# from the replies and follows a typed frequency, reports the server's loss, reconnects when it is
# back and follows the replies again.
source "$(dirname "$0")/lib.sh"

SER2NET=$(sbin_tool ser2net) || fail "ser2net is not installed (scripts/install-deps)"

# Whether something listens on TCP port $1 (read from the kernel's table: no extra tools).
port_listening() {
  local hex
  hex=$(printf '%04X' "$1")
  grep -qE "^ *[0-9]+: [0-9A-F]+:$hex [0-9A-F]+:0000 0A " /proc/net/tcp /proc/net/tcp6 2>/dev/null
}

# start_ser2net: serves the simulator's pty on 127.0.0.1:$PORT; sets SER2NET_PID. Returns 1 when
# ser2net ends without listening (the port was taken after all).
start_ser2net() {
  "$SER2NET" -n -u -P "$E2E_TMP/ser2net.pid" -c "$E2E_TMP/ser2net.yaml" >>"$E2E_TMP/ser2net.log" 2>&1 &
  SER2NET_PID=$!
  E2E_PIDS+=("$SER2NET_PID")
  wait_until 5 port_listening "$PORT" && kill -0 "$SER2NET_PID" 2>/dev/null
}

start_sim

# A free port: one that nothing listens on, and that ser2net then manages to listen on.
for _ in 1 2 3 4 5; do
  PORT=$((20000 + RANDOM % 40000))
  port_listening "$PORT" && continue
  cat >"$E2E_TMP/ser2net.yaml" <<EOF
connection: &radio
  accepter: tcp,127.0.0.1,$PORT
  connector: serialdev,$SIM_PTY,4800n81,local
EOF
  start_ser2net && break
  kill "$SER2NET_PID" 2>/dev/null
  PORT=""
done
[[ -n $PORT ]] || fail "ser2net did not start: $(cat "$E2E_TMP/ser2net.log")"
DEVICE="tcp:127.0.0.1:$PORT"

start_panel --com1 "$DEVICE" --com2 "$E2E_TMP/no-such-device"
wait_for_text "Band Select"

# The simulator's start-up state, known only from its replies: VFO A 14.195, VFO B 7.05 MHz.
row2_has() { screen_text | sed -n 2p | grep -qF -- "$1"; }
wait_until 10 row2_has "14.19500 MHz" || fail "VFO A never showed the radio's 14.19500"
wait_until 10 row2_has "7.05000 MHz" || fail "VFO B never showed the radio's 7.05000"
screen_has "$DEVICE:" && fail "a message about the server at start-up"

# The operating frequency comes from the radio's information reply alone.
set_vfo_a() {
  t send-keys -t e2e F7
  wait_for_text "VFO A: What Frequency?"
  t send-keys -t e2e "$1" Enter
  wait_for_text "Frequency = $2"
}
set_vfo_a 18.1 18.10000
set_vfo_a 14.195 14.19500

kill "$SER2NET_PID"
wait "$SER2NET_PID" 2>/dev/null
wait_for_text "COM1 $DEVICE: device lost, retrying" 5

start_ser2net || fail "ser2net did not start again: $(cat "$E2E_TMP/ser2net.log")"
wait_for_text "COM1 $DEVICE: reconnected" 5
set_vfo_a 21.3 21.30000

t send-keys -t e2e F10
[[ $(exit_status) == 0 ]] || fail "F10 should end with status 0, got $(cat "$E2E_TMP/status")"
echo "PASS"
