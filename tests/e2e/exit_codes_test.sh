# Exit codes and messages of real runs: a bad command line (2), an invalid TIMEZONE (1, with its
# message and the values allowed), --help and --version (0), no TIMEZONE (the panel at once, no
# notice), F10 (0).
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

# Words and devices refused before anything is opened, with exit 2 and what is expected: a word
# that is neither port nor device, a tcp: address without its port, the panel's own terminal.
out=$("$HFPANEL" hfpanel-no-such-port </dev/null 2>&1)
[[ $? == 2 && $out == "hfpanel: no such port or device: hfpanel-no-such-port (nor /dev/hfpanel-no-such-port); PORT is 1, 2, COM1 or COM2;"*"usage: hfpanel"* ]] ||
  fail "an unknown word: $out"
out=$("$HFPANEL" tcp:127.0.0.1 </dev/null 2>&1)
[[ $? == 2 && $out == "hfpanel: --com1 tcp:127.0.0.1: a TCP serial server is tcp:HOST:PORT with PORT from 1 to 65535"* ]] ||
  fail "tcp: without a port: $out"
for device in /dev/tty /dev/console; do
  out=$("$HFPANEL" --com2 "$device" </dev/null 2>&1)
  [[ $? == 2 && $out == "hfpanel: --com2 $device: that is this program's own terminal or the console"* ]] ||
    fail "--com2 $device: $out"
done
# The terminal the program runs in, by its own name (a pty of script(1)).
out=$(script -qec "$HFPANEL --com1 \$(tty) </dev/null" /dev/null 2>&1)
[[ $out == *"that is this program's own terminal or the console"* ]] || fail "its own pty: $out"

# Set-up failures a script can tell apart: the trace file (4), the --rigctld port in use (5). Run
# on a terminal (script(1)), which is checked before.
script -qec "$HFPANEL --trace $E2E_TMP/no-such-folder/trace.txt --com1 /dev/hfpanel-none" /dev/null \
  >"$E2E_TMP/trace.out" 2>&1 </dev/null
status=$?
[[ $status == 4 ]] || fail "an unwritable trace file: status $status: $(cat "$E2E_TMP/trace.out")"
python3 -c 'import socket,sys,time
s=socket.socket(); s.bind(("127.0.0.1",0)); s.listen(1); print(s.getsockname()[1], flush=True); time.sleep(30)' \
  >"$E2E_TMP/busy.port" &
E2E_PIDS+=($!)
wait_until 5 test -s "$E2E_TMP/busy.port" || fail "no busy port"
script -qec "$HFPANEL --rigctld $(cat "$E2E_TMP/busy.port") --com1 /dev/hfpanel-none" /dev/null \
  >"$E2E_TMP/listen.out" 2>&1 </dev/null
status=$?
[[ $status == 5 ]] || fail "a --rigctld port in use: status $status: $(cat "$E2E_TMP/listen.out")"

for zone in EST PST ""; do
  out=$(env -i TIMEZONE="$zone" "$HFPANEL" </dev/null 2>&1)
  [[ $? == 1 ]] || fail "TIMEZONE=$zone should exit 1"
  [[ $out == "ABORT: Found time zone setup, but it is not valid."$'\n'"hfpanel: the first environment entry containing TIMEZONE (TIMEZONE=$zone) must name EDT, CDT, MDT or PDT"*"The clock shows UTC whatever it names." ]] ||
    fail "TIMEZONE=$zone said: $out"
done

out=$("$HFPANEL" --help </dev/null)
[[ $? == 0 && $out == *"--com1 DEVICE"*"Keys:"*"TIMEZONE"*"HFPANEL_COM1"* ]] || fail "--help: $out"
# --version in the GNU form: name and version, copyright, licence.
version=$("$HFPANEL" --version)
[[ $(head -1 <<<"$version") =~ ^hfpanel\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version: $version"
[[ $(sed -n 2p <<<"$version") == "Copyright (C) "*" The hfpanel developers" &&
   $(sed -n 3p <<<"$version") == "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>." ]] ||
  fail "--version has no copyright and licence lines: $version"

# Without a TIMEZONE entry the panel starts at once, with no notice and no key to press: the first
# key typed is the panel's.
socat -u PTY,link="$E2E_TMP/com1",raw,echo=0 CREATE:"$E2E_TMP/wire" 2>"$E2E_TMP/socat.err" &
E2E_PIDS+=($!)
wait_until 5 test -e "$E2E_TMP/com1" || fail "socat made no pty"
cmd="env -u TIMEZONE $HFPANEL --com1 $E2E_TMP/com1 --com2 /dev/hfpanel-none2; echo \$? > $E2E_TMP/status; sleep 30"
t -f /dev/null new-session -d -s e2e -x 80 -y 25 "bash --norc -c '$cmd'"
wait_for_text "Band Select"
screen_has "time zone" && fail "a time-zone notice: $(screen_text)"
wait_until 5 eval '[[ $(cat "$E2E_TMP/wire") == *"RC;IF;"* ]]' || fail "no start-up burst"
t send-keys -t e2e v
wait_until 5 eval '[[ $(cat "$E2E_TMP/wire") == *"VR;"* ]]' || fail "the panel took no key"
t send-keys -t e2e F10
[[ $(exit_status) == 0 ]] || fail "F10 should end with status 0"
wire=$(sed 's/IF;//g' "$E2E_TMP/wire")
[[ $wire == "ID;FR;AI1;FA;FB;MR0 00;MD0;RC;VR;RX;" ]] || fail "the wire: $wire"
echo "PASS"
