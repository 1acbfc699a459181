# How the panel ends other than by F10: every signal whose default action ends a process (SIGINT
# also as Ctrl-C typed in the terminal, SIGTERM also while a prompt waits for its line) ends it with
# status 128+signal, the terminal and cursor given back and the port's lock file removed; the
# crash signals still give the terminal back and then kill it with the signal. A stop gives the
# terminal back and a continue takes it again, drawn anew. Each run must find the port free again.
source "$(dirname "$0")/lib.sh"

start_sim
LOCKING=0
[[ -w /var/lock ]] && LOCKING=1

# The lock file in /var/lock that holds pid $1 (its name is the driver's business).
lock_file_of() {
  local f
  for f in /var/lock/LCK..*; do
    [[ -f $f && $(tr -d ' \n' <"$f" 2>/dev/null) == "$1" ]] && echo "$f" && return 0
  done
  return 1
}

# The terminal's modes differ from those before the program.
modes_changed() {
  [[ $(stty -F "$(t display-message -p -t e2e '#{pane_tty}')" -g) != $(cat "$E2E_TMP/stty.before") ]]
}

# open_panel: a fresh panel on the simulated radio, filled from its replies, which it only gets
# when the previous run left the port free.
open_panel() {
  stop_panel
  start_panel --com1 "$SIM_PTY" --com2 "$E2E_TMP/no-com2"
  wait_row 1 "│  14.19500 MHz  │"
  row_has 24 "in use" && fail "the port is still held: $(row 24)"
  wait_panel_pid
  wait_until 5 eval '! cursor_visible' || fail "the cursor is not hidden while the panel runs"
  modes_changed || fail "the panel did not take over the terminal"
  if ((LOCKING)); then
    LOCK_FILE=$(lock_file_of "$PANEL_PID") || fail "no lock file of the panel in /var/lock"
  fi
}

# expect_end STATUS WHAT [CLEAN]: the panel ended with STATUS and gave the terminal back; CLEAN
# (1 by default) also wants the lock file gone, which a killed program cannot see to.
expect_end() {
  local status
  status=$(exit_status)
  [[ $status == "$1" ]] || fail "$2: exit status $status, expected $1"
  expect_restored "$2"
  if ((LOCKING && ${3:-1})); then
    [[ ! -e $LOCK_FILE ]] || fail "$2: the lock file is left behind"
  fi
}

# The signals that end a process by default, as the table of signal(7) has them.
for sig in INT TERM HUP QUIT USR1 USR2 ALRM PIPE XCPU XFSZ VTALRM PROF IO PWR STKFLT RTMIN RTMAX; do
  open_panel
  kill -"$sig" "$PANEL_PID"
  expect_end $((128 + $(kill -l "$sig"))) "SIG$sig"
done

# Ctrl-C in the terminal ends the program as F10 does, but with the status of SIGINT.
open_panel
t send-keys -t e2e C-c
expect_end 130 "Ctrl-C"

# A prompt holds the main loop while it waits for its line; a signal still ends the program.
open_panel
t send-keys -t e2e F7
wait_row 23 "VFO A: What Frequency?"
t send-keys -t e2e "7.1"
wait_row 23 "VFO A: What Frequency?  7.1"
kill -TERM "$PANEL_PID"
expect_end 143 "SIGTERM in a prompt"

for sig in SEGV ABRT TRAP SYS; do
  open_panel
  kill -"$sig" "$PANEL_PID"
  expect_end $((128 + $(kill -l "$sig"))) "SIG$sig" 0
done

pane_tty() { t display-message -p -t e2e '#{pane_tty}'; }
stopped() { [[ $(ps -o stat= -p "$PANEL_PID") == T* ]]; }
shell_modes() { [[ $(stty -F "$(pane_tty)" -g) == $(cat "$E2E_TMP/stty.before") ]]; }

# stop_and_continue HOW: stops the panel (by SIGTSTP, which it handles, or SIGSTOP, which it
# never sees), scribbles over its window and puts the terminal in the shell's modes as a shell
# would, then continues it: the panel must take the terminal again and draw every row anew.
stop_and_continue() {
  kill -"$1" "$PANEL_PID"
  wait_until 5 stopped || fail "SIG$1: the panel did not stop"
  if [[ $1 == TSTP ]]; then
    wait_until 5 shell_modes || fail "SIGTSTP: the terminal was not given back before the stop"
    wait_until 5 cursor_visible || fail "SIGTSTP: the cursor was not shown before the stop"
  fi
  stty -F "$(pane_tty)" "$(cat "$E2E_TMP/stty.before")"
  printf '\033[H\033[2JSCRIBBLED OVER' >"$(pane_tty)"
  wait_for_text "SCRIBBLED OVER"
  kill -CONT "$PANEL_PID"
  wait_until 5 modes_changed || fail "SIG$1, SIGCONT: the terminal was not taken again"
  wait_row 1 "│  14.19500 MHz  │" 5
  screen_has "SCRIBBLED OVER" && fail "SIG$1, SIGCONT: the panel was not drawn anew"
  wait_until 5 eval '! cursor_visible' || fail "SIG$1, SIGCONT: the cursor is not hidden again"
}
for how in TSTP STOP; do
  open_panel
  stop_and_continue "$how"
  t send-keys -t e2e F10
  expect_end 0 "F10 after SIG$how and SIGCONT"
done

# Ctrl-C wherever the program waits for a key ends it: in a prompt waiting for its line too.
open_panel
t send-keys -t e2e F8
wait_row 23 "VFO B: What Frequency?"
t send-keys -t e2e "7.1"
wait_row 23 "VFO B: What Frequency?  7.1"
t send-keys -t e2e C-c
expect_end 130 "Ctrl-C in a prompt"

# After the crashes the port opens as usual, and F10 still ends with 0.
open_panel
t send-keys -t e2e F10
expect_end 0 "F10"
echo "PASS"
