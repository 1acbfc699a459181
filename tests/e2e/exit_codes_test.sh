# Exit codes and messages of real runs: a bad command line (2), an invalid TIMEZONE (1, with its
# message), --help and --version (0), no TIMEZONE (the notice, one key, then the panel), F10 (0).
source "$(dirname "$0")/lib.sh"

out=$("$HFPANEL" --bogus 2>&1 </dev/null)
[[ $? == 2 ]] || fail "an unknown option should exit 2"
[[ $out == *"unknown option --bogus"*"usage: hfpanel"* ]] || fail "unknown option message: $out"
out=$("$HFPANEL" --com1 2>&1 </dev/null)
[[ $? == 2 && $out == *"--com1 needs a device"* ]] || fail "missing value: $out"
# A line setting outside its table names the values allowed.
out=$("$HFPANEL" --baud 4000 2>&1 </dev/null)
[[ $? == 2 && $out == *"--baud 4000: allowed values are 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200"* ]] ||
  fail "bad speed: $out"
out=$("$HFPANEL" --flow=xon 2>&1 </dev/null)
[[ $? == 2 && $out == *"--flow xon: allowed values are none, rtscts"*"usage: hfpanel"* ]] || fail "bad flow: $out"
out=$("$HFPANEL" --sim-radio report=never 2>&1 </dev/null)
[[ $? == 2 && $out == *"allowed values are every-change, front-panel, individual"* ]] ||
  fail "bad radio option: $out"

for zone in EST PST ""; do
  out=$(env -i TIMEZONE="$zone" "$HFPANEL" </dev/null 2>&1)
  [[ $? == 1 ]] || fail "TIMEZONE=$zone should exit 1"
  [[ $out == "ABORT: Found time zone setup, but it is not valid." ]] || fail "TIMEZONE=$zone said: $out"
done

out=$("$HFPANEL" --help </dev/null)
[[ $? == 0 && $out == *"--com1 DEVICE"*"Keys:"*"TIMEZONE"*"HFPANEL_COM1"* ]] || fail "--help: $out"
[[ $("$HFPANEL" --version) =~ ^hfpanel\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version"

# Without a TIMEZONE entry: the notice on the plain console, one key, then the panel.
cmd="env -u TIMEZONE $HFPANEL --com1 /dev/hfpanel-none --com2 /dev/hfpanel-none2; echo \$? > $E2E_TMP/status; sleep 30"
t -f /dev/null new-session -d -s e2e -x 80 -y 25 "bash --norc -c '$cmd'"
wait_for_text "No time zone found, default to PST"
wait_for_text "Press any key to start..."
screen_has "Band Select" && fail "the panel must wait for the key"
t send-keys -t e2e x
wait_for_text "Band Select"
t send-keys -t e2e F10
[[ $(exit_status) == 0 ]] || fail "F10 should end with status 0"

# An extended key answers the notice whole: its scan code does not come back as a letter (the
# Down arrow's 80 would be P, split on; Insert's 82 R, the RIT cleared).
t kill-session -t e2e
wait_until 5 eval '! pgrep -f -- "-L $TMUX_SOCKET " >/dev/null' || fail "tmux did not end"
rm -f "$E2E_TMP/status"
socat -u PTY,link="$E2E_TMP/com1",raw,echo=0 CREATE:"$E2E_TMP/wire" 2>"$E2E_TMP/socat.err" &
E2E_PIDS+=($!)
wait_until 5 test -e "$E2E_TMP/com1" || fail "socat made no pty"
cmd="env -u TIMEZONE $HFPANEL --com1 $E2E_TMP/com1 --com2 /dev/hfpanel-none2; echo \$? > $E2E_TMP/status; sleep 30"
t -f /dev/null new-session -d -s e2e -x 80 -y 25 "bash --norc -c '$cmd'"
wait_for_text "Press any key to start..."
t send-keys -t e2e Down
wait_for_text "Band Select"
wait_until 5 eval '[[ $(cat "$E2E_TMP/wire") == *"RC;IF;"* ]]' || fail "no start-up burst"
t send-keys -t e2e v
wait_until 5 eval '[[ $(cat "$E2E_TMP/wire") == *"VR;"* ]]' || fail "the panel took no key"
t send-keys -t e2e F10
[[ $(exit_status) == 0 ]] || fail "F10 should end with status 0"
wire=$(sed 's/IF;//g' "$E2E_TMP/wire")
[[ $wire == "ID;FR;AI1;FA;FB;MR0 00;MD0;RC;VR;RX;" ]] ||
  fail "the key that answered the notice sent something: $wire"
echo "PASS"
