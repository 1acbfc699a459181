# The real hfpanel against the simulated radio in each of its ways: the reply layout with blanks
# or with a tuning step, and reports after every change, only for the radio's own front panel, or
# one field a reply. In each the panel is true from the start (the burst's IF reply), follows
# the dial turned at the radio (SIGUSR1 to hfpanel-sim) and its own keys, and ends on the radio's
# true state; ending while transmitting takes the radio off the air.
source "$(dirname "$0")/lib.sh"

MODES=(- LSB USB " CW" " FM" " AM" FSK)

# mhz_of REPLY: the operating frequency of an information reply as the panel writes it.
mhz_of() { awk -v hz="${1:2:11}" 'BEGIN { printf "%8.5f", hz / 1e6 }'; }

run_style() {
  local what=$1
  shift
  echo "--- $what"
  start_sim "$@"
  start_panel --com1 "$SIM_PTY" --com2 "$E2E_TMP/no-such-device"

  # True from the first second: 14.195 MHz, USB, receiving.
  wait_row 9 "Frequency = 14.19500"
  wait_row 1 "USB"
  wait_row 12 "RX"

  # The dial turned at the radio, two steps of 1 kHz.
  kill -USR1 "$SIM_PID"
  wait_row 9 "Frequency = 14.19600"
  kill -USR1 "$SIM_PID"
  wait_row 9 "Frequency = 14.19700"

  # The panel's own keys: a typed frequency, the next mode, RIT on and one step down.
  t send-keys -t e2e F7
  wait_for_text "VFO A: What Frequency?"
  t send-keys -t e2e "7.074" Enter
  wait_row 9 "Frequency =  7.07400"
  wait_row 1 " 7.07400 MHz"
  t send-keys -t e2e o
  wait_row 1 " CW"
  t send-keys -t e2e F5 F3
  wait_row 9 "RIT  ON  -0.01KHz"

  # Transmitting when the panel ends.
  t send-keys -t e2e t
  wait_row 12 "TX"
  screen_text >"$E2E_TMP/last-panel"
  t send-keys -t e2e F10
  [[ $(exit_status) == 0 ]] || fail "$what: F10 should end with status 0"

  local state
  state=$(radio_information) || fail "$what: the radio's pty cannot be opened after the panel"
  [[ ${#state} -ge 33 ]] || fail "$what: no information reply from the radio: '$state'"
  [[ ${state:28:1} == 0 ]] || fail "$what: the radio still transmits after the panel ended: $state"
  grep -qF "Frequency = $(mhz_of "$state") MHz" "$E2E_TMP/last-panel" ||
    fail "$what: the panel did not end on the radio's frequency $(mhz_of "$state"): $state"
  grep -qF "${MODES[${state:29:1}]}" <(sed -n 2p "$E2E_TMP/last-panel") ||
    fail "$what: the panel did not end on the radio's mode ${state:29:1}: $state"
  [[ ${state:23:1} == 1 ]] || fail "$what: the radio's RIT is not on: $state"

  stop_panel
  kill "$SIM_PID"
  wait "$SIM_PID" 2>/dev/null
  rm -f "$SIM_PTY"
}

run_style "every change, blanks" --report every-change --layout blanks
run_style "every change, tuning step" --report every-change --layout step
run_style "front panel only" --report front-panel
run_style "one field a reply, tuning step" --report individual --layout step
echo "PASS"
