# A radio that does not answer is named on row 24 about 3 s after the panel asked it: a silent
# one, and one whose line runs at another speed and framing than the panel's (garbage both ways).
# Set to the radio's line, the panel reads it at once.
source "$(dirname "$0")/lib.sh"

CAUSES="no answer (radio off? port, speed, cable?)"

echo "--- a silent radio"
start_sim --silent
start_panel --com1 "$SIM_PTY" --com2 "$E2E_TMP/no-such-device"
wait_for_text "Band Select"
wait_row 24 "COM1 radio at 4800 baud 8N1: $CAUSES" 8
row_has 12 "│     --    │" || fail "the State of a radio that never answered: $(row 12)"
row_has 1 "│    ---    │" || fail "the mode of a radio that never answered: $(row 1)"
t send-keys -t e2e F10
[[ $(exit_status) == 0 ]] || fail "F10 should end with status 0"
stop_panel
kill "$SIM_PID"
wait "$SIM_PID" 2>/dev/null
rm -f "$SIM_PTY"

echo "--- a radio at 9600 baud 8N2"
start_sim --baud 9600 --stop-bits 2
start_panel --com1 "$SIM_PTY" --com2 "$E2E_TMP/no-such-device"
wait_row 24 "COM1 radio at 4800 baud 8N1: $CAUSES" 8
# Nothing it could read: the panel shows every field as unknown, never a transmitter on the air.
row_has 9 "Frequency = --.----- MHz" || fail "a radio at another speed filled the panel: $(row 9)"
row_has 12 "│     --    │" || fail "the State of a radio that never answered: $(row 12)"
t send-keys -t e2e F10
[[ $(exit_status) == 0 ]] || fail "F10 should end with status 0"
stop_panel

start_panel --baud 9600 --stop-bits 2 --com1 "$SIM_PTY" --com2 "$E2E_TMP/no-such-device"
wait_row 9 "Frequency = 14.19500"
wait_row 12 "RX"
t send-keys -t e2e F10
[[ $(exit_status) == 0 ]] || fail "F10 should end with status 0"
stop_panel

echo "--- the built-in radio, silent"
start_panel --simulate --sim-radio silent
wait_row 24 "at 4800 baud 8N1: $CAUSES" 8
row_has 24 "COM1 " || fail "the notice does not name the port: $(row 24)"
t send-keys -t e2e F10
[[ $(exit_status) == 0 ]] || fail "F10 should end with status 0"
echo "PASS"
