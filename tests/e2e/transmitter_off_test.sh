# However the panel ends while the radio transmits — F10, SIGINT, SIGTERM, SIGHUP, SIGQUIT, a
# crash — the simulated radio receives afterwards: the panel sent RX; and waited for it to leave.
source "$(dirname "$0")/lib.sh"

start_sim

for ending in F10 INT TERM HUP QUIT SEGV; do
  start_panel --com1 "$SIM_PTY" --com2 "$E2E_TMP/no-com2"
  wait_row 12 "RX"
  wait_panel_pid
  t send-keys -t e2e t
  wait_row 12 "TX"
  if [[ $ending == F10 ]]; then
    t send-keys -t e2e F10
  else
    kill -"$ending" "$PANEL_PID"
  fi
  exit_status >/dev/null
  state=$(radio_information)
  [[ ${#state} -ge 33 ]] || fail "$ending: no information reply from the radio: '$state'"
  [[ ${state:28:1} == 0 ]] || fail "$ending: the radio still transmits after the panel ended: $state"
  stop_panel
done
echo "PASS"
