# The transmitter and a client's sets on a simulated radio that reports only its own front panel
# (nothing after a command unless asked), through the real hfpanel with --rigctld in tmux:
# a client's frequency set is asked back and shown within a second and read back long after;
# a client's transmit holds past two seconds (the radio never reports it) with t answering 1, and
# ends with RX; on the wire when the client is killed; F10 while a client holds sends RX; last.
source "$(dirname "$0")/lib.sh"

TRACE="$E2E_TMP/trace"
start_panel_with_rigctld --simulate --sim-radio report=front-panel --trace "$TRACE"
wait_row 1 "│  14.19500 MHz  ││   7.05000 MHz  │"
# The start-up's last answer is in: what the radio says next answers what comes below.
wait_until 5 grep -qF "< IF" "$TRACE" || fail "the start-up's IF; was not answered"

# ask N TEXT: sends TEXT on connection N and prints its first answer line.
ask() {
  printf '%s\n' "$2" >&"$1"
  local line
  read -t 5 -r line <&"$1" || fail "no answer to '$2'"
  printf '%s' "$line"
}
exec 3<>"/dev/tcp/127.0.0.1/$PORT"
exec 4<>"/dev/tcp/127.0.0.1/$PORT"

# A set the radio does not report: the panel asks it, shows its answer, and the client reads it
# back after the set stopped being expected.
set_at=$(date +%s%N)
[[ $(ask 3 "F 7074000") == "RPRT 0" ]] || fail "F 7074000 was not answered RPRT 0"
wait_row 1 "│   7.07400 MHz  │" 5
shown_ms=$((($(date +%s%N) - set_at) / 1000000))
((shown_ms < 1000)) || fail "the panel showed the client's set after $shown_ms ms"
echo "the client's set was shown after $shown_ms ms"
wait_until 5 grep -qF "< IF00007074000" "$TRACE" || fail "the radio was not asked after the set"
[[ $(ask 4 f) == 7074000 ]] || fail "the other client did not read 7074000"
wait_until 10 eval '(( ($(date +%s%N) - set_at) / 1000000 > 2500 ))'
[[ $(ask 4 f) == 7074000 ]] || fail "the set was not read back once it stopped being expected"

# A transmit the radio never reports holds past two seconds, and t says so meanwhile.
[[ $(ask 3 "T 1") == "RPRT 0" ]] || fail "T 1 was not answered RPRT 0"
wait_until 5 grep -qF "> TX;" "$TRACE" || fail "TX; never went out"
started_at=$(date +%s)
wait_until 10 eval '(( $(date +%s) - started_at >= 3 ))'
[[ $(ask 4 t) == 1 ]] || fail "t read 0 while the client held the transmitter"
grep -qF "> RX;" "$TRACE" && fail "RX; went out while the client held the transmitter"
# The keying client is killed (its connection ends without q): RX; goes out for it.
exec 3>&-
wait_until 5 grep -qF "> RX;" "$TRACE" || fail "no RX; after the keying client went"
wait_row 24 ", transmitter switched off"
[[ $(ask 4 t) == 0 ]] || fail "t read 1 after RX; went out"

# F10 while a client holds the transmitter past two seconds: RX; is the last word to the radio.
[[ $(ask 4 "T 1") == "RPRT 0" ]] || fail "the second T 1 was not answered RPRT 0"
wait_until 5 eval '(( $(grep -cF "> TX;" "$TRACE") == 2 ))' || fail "the second TX; never went out"
started_at=$(date +%s)
wait_until 10 eval '(( $(date +%s) - started_at >= 3 ))'
t send-keys -t e2e F10
[[ $(exit_status) == 0 ]] || fail "F10 should end with status 0"
[[ $(grep -F "> " "$TRACE" | tail -n 1) == *"> RX;" ]] || fail "the last command was not RX;: $(tail -n 3 "$TRACE")"
exec 4>&-
expect_restored "after F10"
echo "PASS"
