# A serial adapter that is pulled out and plugged in again: socat stands for it, a pty behind a
# fixed link name that is wired to the simulated radio. While it is gone the panel says so on row
# 24 and keeps working; when it is back the panel says so and follows the radio again.
source "$(dirname "$0")/lib.sh"

start_sim
USB="$E2E_TMP/usb"

plug_in() {
  socat PTY,link="$USB",raw,echo=0 "$SIM_PTY",raw,echo=0 2>>"$E2E_TMP/socat.err" &
  USB_PID=$!
  E2E_PIDS+=("$USB_PID")
  wait_until 5 test -e "$USB" || fail "socat made no pty"
}

pull_out() {
  kill "$USB_PID"
  wait "$USB_PID" 2>/dev/null
  wait_row 24 "COM1 $USB: device lost, retrying"
}

clock_line() { row 15; }
clock_moves() { [[ $(clock_line) != "$1" ]]; }

plug_in
start_panel --com1 "$USB" --com2 "$E2E_TMP/no-com2"
wait_row 9 "Function VFO A  │ Frequency = 14.19500 MHz"
# An offset that the reconnection must leave alone (it sends nothing that changes the radio).
t send-keys -t e2e F4
wait_row 9 "+0.01KHz"

pull_out
# The panel is not stuck: the clock runs and a prompt can be opened and answered. What is typed
# meanwhile goes nowhere.
before=$(clock_line)
wait_until 5 clock_moves "$before" || fail "the clock stopped after the device was lost"
t send-keys -t e2e F7
wait_row 23 "VFO A: What Frequency?"
t send-keys -t e2e "7.1" Enter
wait_until 5 eval '! row_has 23 "VFO A: What Frequency?"' || fail "the prompt did not end"
t send-keys -t e2e b

plug_in
wait_row 24 "COM1 $USB: reconnected"
# Commands reach the radio again, and its reports reach the panel.
t send-keys -t e2e b
wait_row 9 "Function VFO B  │ Frequency =  7.05000 MHz"
row_has 9 "+0.01KHz" || fail "the reconnection cleared the radio's offset: $(row 9)"
t send-keys -t e2e a
wait_row 9 "Function VFO A  │ Frequency = 14.19500 MHz"

# A second time, to see that the link recovers more than once.
pull_out
plug_in
wait_row 24 "COM1 $USB: reconnected"
t send-keys -t e2e m
wait_row 9 "Function Memory │ Frequency =  0.19800 MHz"

t send-keys -t e2e F10
[[ $(exit_status) == 0 ]] || fail "F10 should end with status 0, got $(cat "$E2E_TMP/status")"
expect_restored "F10"
echo "PASS"
