# The panel's rigctld server beside Hamlib's own (Debian's rigctld -m 1, the dummy radio, plain and
# with -o, where every command names its VFO): the same lines to both, compared line by line.
# The table and the known differences, each with its reason, are in peers/compare_servers.py.
source "$(dirname "$0")/lib.sh"

command -v rigctld >/dev/null || fail "rigctld is missing (Debian package libhamlib-utils)"

start_panel_with_rigctld --simulate
wait_row 1 "│  14.19500 MHz  ││   7.05000 MHz  │"

# Hamlib's dummy radio, with PTT by command as this radio has; on ports nobody holds.
listening() { python3 -c "import socket; socket.create_connection(('127.0.0.1', $1), 1)" 2>/dev/null; }
start_dummy() {
  local port
  for _ in 1 2 3 4 5; do
    port=$((20000 + RANDOM % 30000))
    rigctld -m 1 -P RIG -t "$port" "$@" >>"$E2E_TMP/rigctld.out" 2>&1 &
    E2E_PIDS+=($!)
    if wait_until 5 listening "$port"; then
      DUMMY_PORT=$port
      return
    fi
  done
  fail "rigctld -m 1 did not start"
}
start_dummy
PLAIN_PORT=$DUMMY_PORT
start_dummy -o
NAMED_PORT=$DUMMY_PORT

timeout 60 python3 "$(dirname "$0")/peers/compare_servers.py" "$PORT" "$PLAIN_PORT" "$NAMED_PORT" \
  >"$E2E_TMP/table" || fail "the answers differ from Hamlib's server: $(grep -E 'MISMATCH|Error' "$E2E_TMP/table" "$E2E_TMP/rigctld.out")"
tail -1 "$E2E_TMP/table"

t send-keys -t e2e F10
[[ $(exit_status) == 0 ]] || fail "F10 should end with status 0"
echo "PASS"
