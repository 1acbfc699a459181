# The real hfpanel in tmux with pasted text: a paste never keys. With a terminal type that has
# bracketed paste, tmux marks what paste-buffer -p pastes; with one that has not, the paste comes
# as a burst of bytes. Either way a paste with no prompt open sends nothing and row 24 says so; a
# paste into the VFO A prompt fills its line with the first line only and sends nothing until
# Enter. After the panel ends, by F10 or a signal, the terminal no longer marks pastes.
source "$(dirname "$0")/lib.sh"

COM1="$E2E_TMP/com1"
socat -u PTY,link="$COM1",raw,echo=0 CREATE:"$E2E_TMP/wire" 2>"$E2E_TMP/socat.err" &
E2E_PIDS+=($!)
wait_until 5 test -e "$COM1" || fail "socat made no pty"

# run_panel TERM: the panel in an 80x25 window; after it, what the shell's terminal receives is
# recorded in $E2E_TMP/after.
run_panel() {
  local cmd="ulimit -c 0; TERM=$1 TIMEZONE=EDT $HFPANEL --com1 $COM1 --com2 $E2E_TMP/no-com2; echo \$? > $E2E_TMP/status; timeout --foreground 20 cat > $E2E_TMP/after; sleep 30"
  rm -f "$E2E_TMP/after"
  t -f /dev/null new-session -d -s e2e -x 80 -y 25 "bash --norc -c '$cmd'"
  t set-option -t e2e -g status off >/dev/null
  wait_for_text "Band Select"
}

# No radio answers on this wire: the IF; questions asked after a silence are left out.
wire() { sed 's/IF;//g' "$E2E_TMP/wire" 2>/dev/null; }
wire_is() { [[ "$(wire)" == "$1" ]]; }
sent=""
burst="ID;FR;AI1;FA;FB;MR0 00;MD0;RC;"
# expect_next TEXT: the wire holds what was sent so far and TEXT after it, nothing else.
expect_next() {
  wait_until 5 wire_is "$sent$1" || fail "after '$sent' the wire should hold '$1' only: '$(wire)'"
  sent="$sent$1"
}

# paste TEXT [-p]: pastes TEXT as a terminal's paste (marked with -p where the program asked).
paste() {
  t set-buffer -b clip -- "$1"
  t paste-buffer -b clip -d "${@:2}" -t e2e
}

# Lines with the transmit key's letters, split and lock, 24 kB of them.
keys_text=""
for ((i = 0; i < 1000; ++i)); do keys_text+="t T p l $i"$'\n'; done
note="paste ignored"

# after_ended: text pasted after the panel ended reaches the shell's terminal unmarked.
after_ended() {
  paste "after" -p
  t send-keys -t e2e Enter
  wait_until 5 grep -q after "$E2E_TMP/after" || fail "$1: the pasted text never reached the shell"
  ! grep -qF $'\x1b[20' "$E2E_TMP/after" || fail "$1: bracketed paste is still on after the end"
}

for term in xterm-256color screen; do
  run_panel "$term"
  expect_next "$burst"
  # No prompt open: nothing sent, the note on row 24, and keys still work. A marked paste is a
  # paste however short.
  if [[ $term == xterm-256color ]]; then
    paste "t" -p
    wait_row 24 "$note"
    t send-keys -t e2e v
    expect_next "VR;"
  fi
  paste "$keys_text" -p
  wait_row 24 "$note"
  t send-keys -t e2e v
  expect_next "VR;"
  # Into the VFO A prompt: its first line, nothing sent until Enter.
  t send-keys -t e2e F7
  wait_row 23 "VFO A: What Frequency?"
  paste "14.074"$'\n'"$keys_text" -p
  wait_row 23 "VFO A: What Frequency?  14.074"
  [[ $(row 23) == "VFO A: What Frequency?  14.074" ]] || fail "$term: row 23 holds: $(row 23)"
  t send-keys -t e2e Enter
  expect_next "FA00014074000;"
  t send-keys -t e2e v
  expect_next "VR;"
  t send-keys -t e2e F10
  [[ $(exit_status) == 0 ]] || fail "$term: F10 should end with 0, got $(cat "$E2E_TMP/status")"
  after_ended "$term, F10"
  wait_until 5 wire_is "${sent}RX;" || fail "$term: the ending should send RX; only: $(wire)"
  sent="${sent}RX;"
  stop_panel
done

# Ended by a signal: the terminal is given back with bracketed paste off as well.
run_panel xterm-256color
wait_panel_pid
kill -TERM "$PANEL_PID"
exit_status >/dev/null
after_ended "SIGTERM"
echo "PASS"
