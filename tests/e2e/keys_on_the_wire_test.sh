# The real hfpanel in tmux at 80x25: function keys, arrows, prompts and Alt+F7 typed into the
# terminal produce exactly the commands on a pty that stands for COM1 (socat records the wire).
source "$(dirname "$0")/lib.sh"

socat -u PTY,link="$E2E_TMP/com1",raw,echo=0 CREATE:"$E2E_TMP/wire" 2>"$E2E_TMP/socat.err" &
E2E_PIDS+=($!)
wait_until 5 test -e "$E2E_TMP/com1" || fail "socat made no pty"

start_panel --com1 "$E2E_TMP/com1" --com2 "$E2E_TMP/no-such-device"
wait_for_text "Band Select"

wire() { cat "$E2E_TMP/wire" 2>/dev/null; }
# No radio answers on this wire, so the panel asks IF; whenever the keys' commands meet silence:
# the keys' own commands are compared without those questions.
keys_wire() { wire | sed 's/IF;//g'; }
wire_ends_with() { [[ "$(keys_wire)" == *"$1" ]]; }
expect_wire() {
  wait_until 5 wire_ends_with "$1" || fail "the wire should end with '$1' but holds '$(wire)'"
}
expect_keyed() { expect_wire "$1"; }

# The dialect is asked with reads only; a radio that stays silent gets the classic start-up.
wait_until 5 eval '[[ $(wire) == "ID;FR;AI1;FA;FB;MR0 00;MD0;RC;IF;"* ]]' ||
  fail "the start-up should be ID;FR; then AI1;FA;FB;MR0 00;MD0;RC;IF; but the wire holds '$(wire)'"

t send-keys -t e2e F1 F2 F3 F4 F5 F6
expect_keyed "RC;DN;UP;RD;RU;RT1;XT1;"

# Nothing has reported a frequency: Up takes 0.0 to 1.0 on VFO A, Down takes 1.0 to 30.0.
t send-keys -t e2e Up
expect_keyed "XT1;FA00001000000;"
t send-keys -t e2e Down
expect_keyed "FA00001000000;FA00030000000;"

t send-keys -t e2e F7
wait_for_text "VFO A: What Frequency?"
t send-keys -t e2e "14.195" Enter
expect_keyed "FA00030000000;FA00014195000;"
screen_has "VFO A: What Frequency?" && fail "the prompt row was not blanked"

t send-keys -t e2e F8
wait_for_text "VFO B: What Frequency?"
t send-keys -t e2e "7.05" Enter
expect_keyed "FA00014195000;FB00007050000;"

t send-keys -t e2e F9
wait_for_text "SET MEM CHANNEL: Which one?"
t send-keys -t e2e "42" Enter
expect_keyed "FB00007050000;MC 42;MR0 42;"

# A lone Escape reaches the prompt and cancels it: the row is blanked and nothing goes out; an
# empty line and a negative frequency send nothing either.
prompt_gone() { ! screen_has "VFO A: What Frequency?"; }
t send-keys -t e2e F7
wait_for_text "VFO A: What Frequency?"
t send-keys -t e2e "3.5" Escape
wait_until 5 prompt_gone || fail "Escape did not end the prompt"
t send-keys -t e2e F7
wait_for_text "VFO A: What Frequency?"
t send-keys -t e2e Enter
wait_until 5 prompt_gone || fail "Enter did not end the prompt"
t send-keys -t e2e F7
wait_for_text "VFO A: What Frequency?"
t send-keys -t e2e -- "-5" Enter
wait_until 5 prompt_gone || fail "Enter did not end the prompt"
t send-keys -t e2e v
expect_keyed "MC 42;MR0 42;VR;"

t send-keys -t e2e M-F7
wait_for_text "COPY MEM-->VFO X: Which VFO? (A or B)"
t send-keys -t e2e b
wait_for_text "COPY MEM-->VFO X: Which Memory?"
t send-keys -t e2e "5" Enter
expect_keyed "VR;MR0 05;"

t send-keys -t e2e a b m o p s l t r v
expect_keyed "MR0 05;FN0;FN1;FN2;MD6;SP1;SC1;LK1;RX;RC;VR;"

# Keyed by T, the transmitter is taken off the air by the ending; T again would have sent RX;
# itself, and then the ending sends nothing more.
t send-keys -t e2e t
expect_keyed "VR;TX;"
t send-keys -t e2e F10
expect_wire "VR;TX;RX;"
[[ $(exit_status) == 0 ]] || fail "F10 should end with status 0, got $(cat "$E2E_TMP/status")"
expect_restored "F10"
echo "PASS"
