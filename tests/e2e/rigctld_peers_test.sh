# The station programs' rig control against the panel's rigctld server, with Hamlib 4.5's own
# client: a rigctl -m 2 session that reads VFO B, sets split on VFO B and keys; python3-hamlib
# scripts doing what WSJT-X (Data/Pkt mode, split by rig, PTT by CAT) and fldigi (a data mode, PTT
# via Hamlib, RIT) do. None of them selects a VFO on the line, and a second client polling the VFO
# in use meanwhile never reads VFO B.
source "$(dirname "$0")/lib.sh"

command -v rigctl >/dev/null || fail "rigctl is missing (Debian package libhamlib-utils)"
PYTHON=/usr/bin/python3
"$PYTHON" -c "import Hamlib" 2>/dev/null || fail "Hamlib's Python module is missing (python3-hamlib)"
PEERS="$(dirname "$0")/peers"
TRACE="$E2E_TMP/trace"

start_panel_with_rigctld --simulate --trace "$TRACE"
wait_row 1 "│  14.19500 MHz  ││   7.05000 MHz  │"
wait_row 12 "RX"

# The second client, polling from now to the end.
"$PYTHON" "$PEERS/poller.py" "$PORT" "$E2E_TMP/stop" "$E2E_TMP/polls" &
E2E_PIDS+=($!)
POLLER=$!
wait_until 10 test -s "$E2E_TMP/polls" || fail "the polling client got no answer"

traced() { grep -qF -- "$1" "$TRACE"; }
wait_traced() { wait_until 10 traced "$1" || fail "the trace never showed '$1'"; }
# expect_output WANT COMMAND...: COMMAND's standard output is WANT.
expect_output() {
  local want=$1 got
  shift
  got=$(timeout 60 "$@" 2>"$E2E_TMP/peer.err") || fail "$* failed: $(tail -3 "$E2E_TMP/peer.err")"
  [[ $got == "$want" ]] || fail "$* printed '$got', not '$want'"
}

# Hamlib's rigctl: VFO B read, split on with VFO B's frequency, keyed and unkeyed.
expect_output $'7050000\n1\n1\nVFOB' rigctl -m 2 -r "127.0.0.1:$PORT" f VFOB S currVFO 1 VFOB \
  I currVFO 14075500 T currVFO 1 t currVFO T currVFO 0 s currVFO
wait_traced "> SP1;"
wait_traced "> FB00014075500;"
wait_traced "> RX;"
wait_row 12 "│     ON    │"
wait_row 1 "││  14.07550 MHz  │"

# WSJT-X: PKTUSB is carried out as USB and read back as PKTUSB.
expect_output $'vfo VFOA\nfreq A 14195000\nfreq B 14075500\nmode PKTUSB 2400\nsplit freq 14075500\nfreq 14074000\nmode PKTUSB 2400\nclosed' \
  "$PYTHON" "$PEERS/wsjtx_like.py" "127.0.0.1:$PORT"
wait_traced "> FA00014074000;"
wait_row 1 "│  14.07400 MHz  ││  14.07550 MHz  │"
wait_row 1 "│    USB    │"
[[ $(grep -cF "> TX;" "$TRACE") == 2 && $(grep -cF "> RX;" "$TRACE") == 2 ]] ||
  fail "WSJT-X's PTT did not reach the radio once each way"

# fldigi: PKTLSB as LSB, PTT, RIT.
expect_output $'freq 14074000\nptt 3\nrit 120\nmode PKTLSB 2400\nclosed' \
  "$PYTHON" "$PEERS/fldigi_like.py" "127.0.0.1:$PORT"
wait_row 1 "│   7.07000 MHz  │"
wait_row 1 "│    LSB    │"
wait_row 9 "RIT  ON  +0.12KHz"

# No client selected a VFO, and the poller always read VFO A (never VFO B's 7050000 or 14075500).
touch "$E2E_TMP/stop"
wait "$POLLER" || fail "the polling client failed"
grep -E "> (FN|FR|FT)[0-9]" "$TRACE" && fail "a VFO was selected on the line"
polls=$(wc -l <"$E2E_TMP/polls")
((polls >= 20)) || fail "only $polls polls"
wrong=$(grep -vE "^(14195000|14074000|7070000) VFOA$" "$E2E_TMP/polls" | sort | uniq -c)
[[ -z $wrong ]] || fail "the polling client read something else than VFO A: $wrong"

t send-keys -t e2e F10
[[ $(exit_status) == 0 ]] || fail "F10 should end with status 0"
echo "PASS ($polls polls)"
