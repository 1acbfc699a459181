# A client's data mode against a simulated radio of each dialect: the classic radio has no data
# digits, so PKTUSB goes out as USB's MD2; and the radio reports USB; the newer one has them, so it
# goes out as MDD;, the radio takes it, and a client that set nothing reads PKTUSB from the
# radio's own report. After the panel has gone, the radio itself is asked for its mode.
source "$(dirname "$0")/lib.sh"

command -v rigctl >/dev/null || fail "rigctl is missing (Debian package libhamlib-utils)"
TRACE="$E2E_TMP/trace"

# dialect | what goes out | the panel's mode box | another client reads | the radio's mode digit
CASES='classic|> MD2;|USB|USB|2
newer|> MDD;|DTU|PKTUSB|D'

while IFS='|' read -r dialect sent box read digit; do
  rm -f "$TRACE"
  start_sim --dialect "$dialect"
  start_panel_with_rigctld --com1 "$SIM_PTY" --com2 /dev/hfpanel-no-such-device \
    --dialect "$dialect" --trace "$TRACE"
  wait_row 1 "│  14.19500 MHz  ││   7.05000 MHz  │"
  wait_row 1 "│    USB    │"
  # Another mode first, so that the data mode's report is a change the radio must make.
  timeout 20 rigctl -m 2 -r "127.0.0.1:$PORT" M currVFO LSB 2400 >/dev/null || fail "$dialect: M LSB failed"
  wait_row 1 "│    LSB    │"
  timeout 20 rigctl -m 2 -r "127.0.0.1:$PORT" M currVFO PKTUSB 2400 >/dev/null ||
    fail "$dialect: M PKTUSB failed"
  wait_until 10 grep -qF -- "$sent" "$TRACE" || fail "$dialect: '$sent' never went out"
  wait_row 1 "│    $box    │"
  # A client of its own, past the time in which a client's own set is expected back.
  got=$(timeout 20 rigctl -m 2 -r "127.0.0.1:$PORT" m currVFO | head -1)
  [[ $got == "$read" ]] || fail "$dialect: another client read '$got', not '$read'"
  t send-keys -t e2e F10
  [[ $(exit_status) == 0 ]] || fail "$dialect: F10 should end with status 0"
  info=$(radio_information)
  [[ ${info:29:1} == "$digit" ]] || fail "$dialect: the radio's mode is not $digit: $info"
  echo "$dialect: PKTUSB went out as '${sent#> }', the radio holds mode $digit"
  stop_panel
  kill "$SIM_PID" 2>/dev/null
  wait "$SIM_PID" 2>/dev/null
done <<<"$CASES"
echo "PASS"
