# A stop never leaves the transmitter keyed: Ctrl-Z (SIGTSTP) while the T key or a network client
# holds the transmitter first puts RX; on the wire, then gives the terminal back; a SIGSTOP, which
# the program cannot see coming, is followed by RX; as soon as it continues. After the continue
# the panel is drawn anew, says so on row 24 and asks the radio again.
source "$(dirname "$0")/lib.sh"

TRACE="$E2E_TMP/trace"
start_panel_with_rigctld --simulate --trace "$TRACE"
wait_row 1 "│  14.19500 MHz  │"
wait_panel_pid

stopped() { [[ $(ps -o stat= -p "$PANEL_PID") == T* ]]; }
sent() { grep -F "> " "$TRACE" | sed 's/.*> //'; }
last_sent() { sent | tail -n 1; }
count_sent() { sent | grep -cxF "$1"; }

# stop_with SIGNAL: stops the panel with it and waits until it is stopped.
stop_with() {
  kill -"$1" "$PANEL_PID"
  wait_until 5 stopped || fail "SIG$1: the panel did not stop"
}
# continue_panel: continues it, and waits for it to be drawn anew and to ask the radio again.
continue_panel() {
  local asked
  asked=$(count_sent "AI1;")
  kill -CONT "$PANEL_PID"
  wait_row 1 "│  14.19500 MHz  │" 5
  wait_until 5 eval '(( $(count_sent "AI1;") > asked ))' || fail "the radio was not asked after fg"
}

# The T key, then Ctrl-Z's signal: RX; is on the wire before the stop.
t send-keys -t e2e T
wait_until 5 eval '[[ $(last_sent) == "TX;" ]]' || fail "T sent no TX;"
wait_row 12 "│     TX    │"
stop_with TSTP
[[ $(last_sent) == "RX;" ]] || fail "Ctrl-Z left the transmitter keyed: $(sent | tail -n 3 | paste -sd' ')"
continue_panel
wait_row 24 "transmitter switched off for the stop (Ctrl-Z)"
wait_row 12 "│     RX    │"

# A network client's transmit ends the same way; the client waits while the panel is stopped and
# is answered after the continue.
exec 3<>"/dev/tcp/127.0.0.1/$PORT"
printf 'T currVFO 1\n' >&3
read -t 5 -r answer <&3 || fail "no answer to T 1"
[[ $answer == "RPRT 0" ]] || fail "T 1 was answered '$answer'"
wait_until 5 eval '(( $(count_sent "TX;") == 2 ))' || fail "the client's TX; never went out"
stop_with TSTP
[[ $(last_sent) == "RX;" ]] || fail "a stop left the client's transmit on"
printf 't currVFO\n' >&3
read -t 1 -r answer <&3 && fail "a client was answered while the panel was stopped"
continue_panel
read -t 5 -r answer <&3 || fail "the waiting client got no answer after the continue"
[[ $answer == 0 ]] || fail "t read '$answer' after the stop switched the transmitter off"
exec 3>&-

# SIGSTOP cannot be caught: RX; follows as soon as the panel continues.
t send-keys -t e2e T
wait_until 5 eval '(( $(count_sent "TX;") == 3 ))' || fail "T sent no third TX;"
stop_with STOP
kill -CONT "$PANEL_PID"
wait_until 5 eval '(( $(count_sent "RX;") == 3 ))' || fail "no RX; after SIGSTOP and SIGCONT"
wait_row 24 "transmitter switched off for the stop"

t send-keys -t e2e F10
[[ $(exit_status) == 0 ]] || fail "F10 should end with status 0"
expect_restored "after F10"
echo "PASS"
