# The real hfpanel with --simulate and --rigctld in tmux, driven by Hamlib's own network client
# (rigctl -m 2, which then names the VFO of each command): it opens, reads frequency, mode, VFO,
# split and PTT, sets each, and the simulated radio (its replies in the trace) and the panel show
# the change. Then two clients at once, a client killed while it transmits, garbage and an
# overlong line, and the extended answer forms.
source "$(dirname "$0")/lib.sh"

command -v rigctl >/dev/null || fail "rigctl is missing (Debian package libhamlib-utils)"

TRACE="$E2E_TMP/trace"

# A bad address is a command-line error.
"$HFPANEL" --rigctld 70000 >/dev/null 2>"$E2E_TMP/bad.err"
[[ $? == 2 ]] || fail "--rigctld 70000 should end with status 2"
grep -q -- "--rigctld needs \[ADDRESS:\]PORT" "$E2E_TMP/bad.err" || fail "no message for a bad port"

# The server on a free port.
start_panel_with_rigctld --simulate --trace "$TRACE"
wait_row 1 "│  14.19500 MHz  ││   7.05000 MHz  │"
wait_row 12 "RX"

rig() { timeout 30 rigctl -m 2 -r "127.0.0.1:$PORT" "$@" 2>>"$E2E_TMP/rigctl.err"; }
expect_rig() {
  local want=$1
  shift
  local got
  got=$(rig "$@") || fail "rigctl $* failed: $(tail -3 "$E2E_TMP/rigctl.err")"
  [[ $got == "$want" ]] || fail "rigctl $* printed '$got', not '$want'"
}
traced() { grep -qF -- "$1" "$TRACE"; }
wait_traced() { wait_until 10 traced "$1" || fail "the trace never showed '$1'"; }

# Open and read everything; nothing goes to the radio for reads.
expect_rig $'14195000\nUSB\n2400\nVFOA\n0\nVFOA\n0\n7050000' f currVFO m currVFO v s currVFO t currVFO i
wait_row 24 "rigctld client 1 left (0 clients)"

# Each set reaches the radio, whose report the panel shows; a read then gives the new value.
rig F currVFO 14074000 >/dev/null || fail "F failed"
wait_traced "> FA00014074000;"
wait_traced "< IF00014074000"
wait_row 9 "Frequency = 14.07400 MHz"
expect_rig 14074000 f

rig M currVFO CW 0 >/dev/null || fail "M failed"
wait_traced "> MD3;"
wait_row 1 "│     CW    │"
expect_rig $'CW\n500' m

rig V VFOB >/dev/null || fail "V failed"
wait_row 9 "Function VFO B  │ Frequency =  7.05000 MHz"
expect_rig VFOB v
rig V VFOA >/dev/null
wait_row 9 "Function VFO A  │ Frequency = 14.07400 MHz"

rig S currVFO 1 VFOB >/dev/null || fail "S failed"
wait_traced "> SP1;"
wait_row 12 "│     ON    │"
expect_rig $'1\nVFOB' s

rig I currVFO 7074000 >/dev/null || fail "I failed"
wait_traced "< FB00007074000;"
wait_row 1 "││   7.07400 MHz  │"
expect_rig 7074000 i

# PTT from a session that stays open (rigctl reading its commands from a pipe).
mkfifo "$E2E_TMP/commands"
rigctl -m 2 -r "127.0.0.1:$PORT" <"$E2E_TMP/commands" >/dev/null 2>&1 &
SESSION=$!
E2E_PIDS+=("$SESSION")
exec 5>"$E2E_TMP/commands"
printf 'T currVFO 1\n' >&5
wait_row 12 "│     TX    │"
expect_rig 1 t  # another client at the same time
printf 'T currVFO 0\n' >&5
wait_row 12 "│     RX    │"
expect_rig 0 t
rig S currVFO 0 VFOA >/dev/null
wait_row 12 "│    OFF    │"

# The panel's own keys still work, and a client reads what they did.
t send-keys -t e2e o
wait_row 1 "│     FM    │"
expect_rig $'FM\n12000' m

# An open prompt does not stop the clients: reads are answered and sets reach the radio.
t send-keys -t e2e F7
wait_row 23 "VFO A: What Frequency?"
expect_rig 14074000 f
rig M currVFO USB 0 >/dev/null || fail "M during a prompt failed"
wait_traced "> MD2;"
t send-keys -t e2e "14.074" Enter
wait_row 1 "│    USB    │"
rig M currVFO FM 0 >/dev/null
wait_row 1 "│     FM    │"

# A plain TCP client as scripts use: extended forms, several commands on a line, garbage and a
# line over 1 kB, each answered without disturbing anyone.
exec 3<>"/dev/tcp/127.0.0.1/$PORT" || fail "cannot connect"
wait_row 24 "(2 clients)"  # the rigctl session and this one
# answer EXPECTED [LAST]: reads lines up to an RPRT line, or up to LAST when given.
answer() {
  local line out="" last=${2:-}
  while read -t 5 -r line <&3; do
    out+="$line"$'\n'
    [[ $line == RPRT* || (-n $last && $out == *"$last") ]] && break
  done
  [[ $out == "$1" ]] || fail "answer '$out', expected '$1'"
}
printf '+f\n' >&3
answer $'get_freq:\nFrequency: 14074000\nRPRT 0\n'
printf ';\\get_mode\n' >&3
answer $'get_mode:;Mode: FM;Passband: 12000;RPRT 0\n'
printf 'fmv\n' >&3
answer $'14074000\nFM\n12000\nVFOA\n' $'VFOA\n'
printf 'garbage\x01\x02\xff\x00 T 1\n' >&3
answer $'RPRT -1\n'
head -c 5000 /dev/zero | tr '\0' 'T' >&3
printf ' 1\n' >&3
answer $'RPRT -1\n'
printf 'AOS\n' >&3
answer $'RPRT -11\n'
printf 'f\n' >&3
answer $'14074000\n' $'\n'
[[ $(grep -cF "> TX;" "$TRACE") == 1 ]] || fail "garbage or an overlong line switched the transmitter"

# Two clients at once: the plain one stays connected while rigctl comes and goes.
exec 4<>"/dev/tcp/127.0.0.1/$PORT" || fail "cannot connect another client"
wait_row 24 "(3 clients)"
expect_rig 14074000 f
printf 'v\n' >&4
read -t 5 -r second <&4 || fail "the second client got no answer"
[[ $second == VFOA ]] || fail "the second client read '$second'"
exec 4>&-
wait_row 24 "disconnected (2 clients)"

# The session killed while it transmits: the radio is switched back to receive.
printf 'T currVFO 1\n' >&5
wait_row 12 "│     TX    │"
kill -9 "$SESSION"
wait_row 12 "│     RX    │"
wait_row 24 "transmitter switched off"
exec 5>&-
[[ $(grep -cF "> RX;" "$TRACE") == 2 ]] || fail "no RX; after the killed client"

# A one-shot client that keys and says q leaves the transmitter as it asked; the next one-shot
# client's T 0 ends it.
rig T currVFO 1 >/dev/null || fail "T 1 failed"
wait_row 24 "left, transmitter kept on as asked"
wait_row 12 "│     TX    │"
[[ $(grep -cF "> TX;" "$TRACE") == 3 && $(grep -cF "> RX;" "$TRACE") == 2 ]] ||
  fail "a one-shot T 1 with q should leave the transmitter on"
rig T currVFO 0 >/dev/null || fail "T 0 failed"
wait_row 12 "│     RX    │"
[[ $(grep -cF "> RX;" "$TRACE") == 3 ]] || fail "a one-shot T 0 should send RX;"

# The plain client is still served, and q ends it with Hamlib's answer.
printf 'q\n' >&3
read -t 5 -r bye <&3 || fail "no answer to q"
[[ $bye == "RPRT 0" ]] || fail "q was answered '$bye'"
read -t 5 -r _ <&3 && fail "the connection stayed open after q"
exec 3>&-

t send-keys -t e2e F10
[[ $(exit_status) == 0 ]] || fail "F10 should end with status 0"
expect_restored "after F10"
echo "PASS"
