# The real hfpanel in tmux on terminals as they come: 80x24 shows the panel with row 24's messages
# on the prompt row; under the too-small notice and with TERM=dumb keys are not acted on (nor kept
# for later) except the ways out; in a decimal-comma locale the numbers keep their point.
source "$(dirname "$0")/lib.sh"

# start_wire NAME: a pty for COM1 at $E2E_TMP/NAME whose wire socat records (socat ends when the
# panel closes the port, so each run gets its own); sets COM1 and WIRE.
start_wire() {
  COM1="$E2E_TMP/$1"
  WIRE="$E2E_TMP/$1.wire"
  socat -u PTY,link="$COM1",raw,echo=0 CREATE:"$WIRE" 2>"$E2E_TMP/$1.err" &
  E2E_PIDS+=($!)
  wait_until 5 test -e "$COM1" || fail "socat made no pty"
}
# No radio answers on this wire: the IF; questions the panel asks after the start-up burst and
# after a silence are left out of the comparisons, which are about the keys.
wire() { sed 's/IF;//g' "$WIRE" 2>/dev/null; }
wire_is() { [[ "$(wire)" == "$1" ]]; }
burst="ID;FR;AI1;FA;FB;MR0 00;MD0;RC;"

# start_sized ROWS ENV ARGS...: as start_panel, in a window of 80 columns and ROWS rows, with the
# environment assignments ENV (may be empty) before the program.
start_sized() {
  local rows=$1 env=$2
  shift 2
  local cmd="ulimit -c 0; stty -g > $E2E_TMP/stty.before; TIMEZONE=EDT $env $HFPANEL $*; echo \$? > $E2E_TMP/status; stty -g > $E2E_TMP/stty.after; sleep 30"
  t -f /dev/null new-session -d -s e2e -x 80 -y "$rows" "bash --norc -c '$cmd'"
  t set-option -t e2e -g status off >/dev/null
  t resize-window -t e2e -x 80 -y "$rows" 2>/dev/null || true
}
rows_shown() { screen_text | wc -l; }

# --- 80x24: the panel, and the message about the missing COM1 on row 23 ---------------------------
start_sized 24 "" --com1 /dev/hfpanel-no-such-device --com2 /dev/hfpanel-no-such-device-2
wait_for_text "Band Select"
wait_row 23 "No such file or directory"
wait_row 0 "VFO A"
screen_has "needs an 80x24" && fail "the notice at 80x24"
# A prompt takes the row while it is open; the message comes back after it.
t send-keys -t e2e F9
wait_row 23 "SET MEM CHANNEL: Which one?"
row_has 23 "No such file" && fail "the message over the prompt"
t send-keys -t e2e 5 Enter
wait_row 23 "No such file or directory"
t send-keys -t e2e F10
[[ $(exit_status) == 0 ]] || fail "F10 at 80x24 should end with 0"
stop_panel

# --- too small: keys dropped, not kept; F10 and Esc 0 still end it --------------------------------
start_wire small
start_sized 20 "" --com1 "$COM1" --com2 "$E2E_TMP/no-com2"
wait_for_text "hfpanel needs an 80x24 terminal, this one is 80x20"
wait_until 5 wire_is "$burst" || fail "no start-up burst: $(wire)"
t send-keys -t e2e t F2 l Up
t resize-window -t e2e -x 80 -y 25
wait_for_text "Band Select"
t send-keys -t e2e r
wait_until 5 wire_is "${burst}RC;" || fail "keys typed under the notice acted: $(wire)"
t resize-window -t e2e -x 70 -y 25
wait_for_text "hfpanel needs an 80x24 terminal, this one is 70x25"
t send-keys -t e2e Escape 0
[[ $(exit_status) == 0 ]] || fail "Esc 0 under the notice should end with 0"
expect_restored "the notice"
stop_panel

# --- a terminal that cannot place the cursor ----------------------------------------------------
start_wire dumb
start_sized 25 "TERM=dumb" --com1 "$COM1" --com2 "$E2E_TMP/no-com2"
wait_for_text "cannot place the cursor"
wait_until 5 wire_is "$burst" || fail "no start-up burst: $(wire)"
t send-keys -t e2e t F2
t send-keys -t e2e F10
[[ $(exit_status) == 0 ]] || fail "F10 with TERM=dumb should end with 0"
# Only the ending speaks: RX;, since the radio never said that it receives.
wait_until 5 wire_is "${burst}RX;" || fail "keys acted with TERM=dumb: $(wire)"
stop_panel

# --- a decimal-comma locale --------------------------------------------------------------------
LOCALES="$E2E_TMP/locales"
mkdir -p "$LOCALES"
if ! localedef -i de_DE -f UTF-8 "$LOCALES/de_DE.UTF-8" 2>"$E2E_TMP/localedef.err"; then
  echo "SKIP: the decimal-comma locale: localedef cannot make de_DE.UTF-8 ($(head -1 "$E2E_TMP/localedef.err"))"
  echo "PASS"
  exit 0
fi
[[ $(LOCPATH="$LOCALES" LC_ALL=de_DE.UTF-8 bash -c 'printf "%.2f" 1,5' 2>/dev/null) == "1,50" ]] ||
  fail "the generated locale does not use a decimal comma"
start_sim
start_sized 25 "LOCPATH=$LOCALES LANG=de_DE.UTF-8 LC_NUMERIC=de_DE.UTF-8" \
  --com1 "$SIM_PTY" --com2 "$E2E_TMP/no-com2"
wait_row 1 "│  14.19500 MHz  ││   7.05000 MHz  ││ Chan =   0 =  0.19800 MHz"
wait_row 9 "Frequency = 14.19500 MHz"
row_has 9 "RIT OFF  +0.00KHz" || fail "RIT offset: $(row 9)"
# A typed frequency is read with its point and goes out as hertz.
t send-keys -t e2e F7
wait_row 23 "VFO A: What Frequency?"
t send-keys -t e2e "7.1" Enter
wait_row 9 "Frequency =  7.10000 MHz"
screen_text | grep -qE '[0-9],[0-9]' && fail "a decimal comma on the panel: $(screen_text)"
t send-keys -t e2e F10
[[ $(exit_status) == 0 ]] || fail "F10 should end with 0"
echo "PASS"
