# The real hfpanel in tmux at 80x25, keys as operators' terminals send them, with a pty standing
# for COM1 (socat records the wire): Alt+letters in both forms send nothing, Ctrl-S does not freeze
# the panel, the bytes of a function key arriving 300 ms apart are still that key (and the late
# tail of one is not taken as letters), Escape then a digit is a function key.
source "$(dirname "$0")/lib.sh"

socat -u PTY,link="$E2E_TMP/com1",raw,echo=0 CREATE:"$E2E_TMP/wire" 2>"$E2E_TMP/socat.err" &
E2E_PIDS+=($!)
wait_until 5 test -e "$E2E_TMP/com1" || fail "socat made no pty"

start_panel --com1 "$E2E_TMP/com1" --com2 "$E2E_TMP/no-such-device"
wait_for_text "Band Select"

# No radio answers on this wire: the IF; questions the panel asks after the start-up burst and
# after a silence are left out of the comparisons, which are about the keys.
wire() { sed 's/IF;//g' "$E2E_TMP/wire" 2>/dev/null; }
wire_is() { [[ "$(wire)" == "$1" ]]; }
sent="ID;FR;AI1;FA;FB;MR0 00;MD0;RC;"
# expect_next TEXT: the wire holds exactly what was sent so far and TEXT after it. Keys are handled
# in order, so once a key's command shows, every key typed before it has been handled.
expect_next() {
  wait_until 5 wire_is "$sent$1" || fail "after '$sent' the wire should hold '$1' only: '$(wire)'"
  sent="$sent$1"
}
expect_next ""

# Alt with the letters bound to commands (T transmits), Escape form as tmux sends them; then the
# eighth-bit form of Meta+t, Meta+l; then R as a marker.
t send-keys -t e2e M-t M-T M-l M-p M-s M-o M-a M-b M-m M-r M-v
t send-keys -t e2e -H f4 ec f0
t send-keys -t e2e r
expect_next "RC;"

# Ctrl-S is a key like others: the screen still follows (the prompt shows) and keys still act.
t send-keys -t e2e C-s
t send-keys -t e2e F7
wait_row 23 "VFO A: What Frequency?"
t send-keys -t e2e "7.1" Enter
expect_next "FA00007100000;"
t send-keys -t e2e C-q v
expect_next "VR;"

# The bytes of F2 (ESC O Q) and of Up (ESC [ A) 300 ms apart, as over a slow link.
slowly() {
  for byte in "$@"; do
    t send-keys -t e2e -H "$byte"
    sleep 0.3 # the gap between the bytes is what is tested, not a wait for a result
  done
}
slowly 1b 4f 51
expect_next "UP;"
slowly 1b 5b 41
expect_next "FA00001000000;"
# F1's tail arriving after the wait: dropped, not taken as the letter P (split on/off).
t send-keys -t e2e -H 1b 4f
sleep 0.8 # longer than the wait for the rest of a sequence
t send-keys -t e2e -H 50
t send-keys -t e2e r
expect_next "RC;"

# Escape then a digit: F1, F2, F5 (RIT on).
t send-keys -t e2e Escape 1
expect_next "DN;"
t send-keys -t e2e Escape 2 Escape 5
expect_next "UP;RT1;"
# Escape then F7 is Alt+F7 (the memory copy).
t send-keys -t e2e Escape F7
wait_row 23 "COPY MEM-->VFO X: Which VFO? (A or B)"
t send-keys -t e2e x
wait_until 5 eval '! screen_has "COPY MEM"' || fail "the copy prompt stayed"

# Esc 0 is F10: the panel ends with 0 and gives the terminal back (flow control included).
t send-keys -t e2e Escape 0
[[ $(exit_status) == 0 ]] || fail "Esc 0 should end with status 0, got $(cat "$E2E_TMP/status")"
expect_restored "Esc 0"
# The radio never said that it receives, so the ending takes the transmitter off the air.
wait_until 5 wire_is "${sent}RX;" || fail "the ending should send RX; only: $(wire)"
echo "PASS"
