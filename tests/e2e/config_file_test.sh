# The configuration file in real runs: found under $XDG_CONFIG_HOME, above HFPANEL_COM1 and below
# the command line (the device named on row 24 shows which won); a positional device; a bad key
# ends the program with exit 2 and the file and line, before the terminal is set up.
source "$(dirname "$0")/lib.sh"

export XDG_CONFIG_HOME="$E2E_TMP/config"
mkdir -p "$XDG_CONFIG_HOME/hfpanel"
CONF="$XDG_CONFIG_HOME/hfpanel/hfpanel.conf"
printf '# the radio\ncom1 = /dev/hfpanel-from-file  # not there\n' >"$CONF"
export HFPANEL_COM1=/dev/hfpanel-from-env

# run_and_read_row24 ARGS...: starts the panel and waits for the COM1 message on row 24.
expect_com1() {
  local device=$1
  shift
  start_panel "$@" --com2 /dev/hfpanel-no-such-device-2
  wait_row 24 "COM1 $device: No such file or directory"
  t send-keys -t e2e F10
  [[ $(exit_status) == 0 ]] || fail "F10 should end with status 0"
  stop_panel
}
expect_com1 /dev/hfpanel-from-file
expect_com1 /dev/hfpanel-from-cli --com1 /dev/hfpanel-from-cli
expect_com1 /dev/hfpanel-positional /dev/hfpanel-positional
rm "$CONF"
expect_com1 /dev/hfpanel-from-env

# Errors: exit 2 with the file, the line and what is allowed; nothing else was done (no notice
# although TIMEZONE is unset, no terminal set up although there is none).
printf 'com1 = /dev/ttyUSB0\nspeed = 9600\n' >"$CONF"
out=$(env -u TIMEZONE "$HFPANEL" </dev/null 2>"$E2E_TMP/err")
status=$?
[[ $status == 2 ]] || fail "an unknown key should exit 2, not $status"
[[ -z $out ]] || fail "nothing may be written to standard output: $out"
[[ $(cat "$E2E_TMP/err") == "hfpanel: $CONF:2: unknown key speed (the keys are com1, com2, trace, baud, stop-bits, flow, dtr, rts, rigctld, rigctld-allow, dialect, tx-limit, rig-model, poll-ms)" ]] ||
  fail "unknown key message: $(cat "$E2E_TMP/err")"
"$HFPANEL" --help >/dev/null 2>&1 || fail "--help must work with a broken configuration file"
out=$("$HFPANEL" --config "$E2E_TMP/none.conf" 2>&1 </dev/null)
[[ $? == 2 && $out == "hfpanel: cannot read the configuration file $E2E_TMP/none.conf: No such file or directory" ]] ||
  fail "a missing --config file: $out"
out=$("$HFPANEL" --com1 /dev/a /dev/b 2>&1 </dev/null)
[[ $? == 2 && $out == "hfpanel: the device of COM1 is given twice: --com1 /dev/a and /dev/b"*"usage: hfpanel"* ]] ||
  fail "a device given twice: $out"

# --check: the settings that result and where each came from; exit 0, nothing opened.
printf '\xef\xbb\xbf# the radio\ncom1 = "/dev/hfpanel from file"  # quoted\ntrace = ~/trace.txt\n' >"$CONF"
out=$(HOME=/home/op HFPANEL_COM2=/dev/hfpanel-env2 "$HFPANEL" --baud 9600 --check </dev/null 2>&1)
[[ $? == 0 ]] || fail "--check should exit 0: $out"
grep -qxF "configuration file: $CONF" <<<"$out" || fail "--check names no file: $out"
grep -qE "^com1 = /dev/hfpanel from file +\($CONF:2\)$" <<<"$out" || fail "--check com1: $out"
grep -qE "^com2 = /dev/hfpanel-env2 +\(environment HFPANEL_COM2\)$" <<<"$out" || fail "--check com2: $out"
grep -qE "^trace = /home/op/trace.txt +\($CONF:3\)$" <<<"$out" || fail "--check trace: $out"
grep -qE "^baud = 9600 +\(command line\)$" <<<"$out" || fail "--check baud: $out"
grep -qE "^stop-bits = 1 +\(default\)$" <<<"$out" || fail "--check stop-bits: $out"

# Hostile files: a FIFO is refused at once (no one writes to it), /dev/zero is not read until
# memory runs out, a binary file's bytes do not reach the terminal raw.
mkfifo "$E2E_TMP/fifo"
for file in "$E2E_TMP/fifo" /dev/zero; do
  out=$(timeout 5 "$HFPANEL" --config "$file" </dev/null 2>&1)
  status=$?
  [[ $status == 2 && $out == "hfpanel: cannot read the configuration file $file: not a regular file" ]] ||
    fail "--config $file: status $status: $out"
done
head -c 1048577 /dev/zero | tr '\0' '#' >"$E2E_TMP/big.conf"
out=$("$HFPANEL" --config "$E2E_TMP/big.conf" </dev/null 2>&1)
[[ $? == 2 && $out == *"big.conf: larger than 1 MiB"* ]] || fail "a file over 1 MiB: $out"
printf 'com1 \033]0;owned\007= x\n' >"$E2E_TMP/binary.conf"
out=$("$HFPANEL" --config "$E2E_TMP/binary.conf" </dev/null 2>&1)
[[ $? == 2 && $out == *'found "com1 \x1b]0;owned\x07= x"'* ]] || fail "a binary line: $(printf '%q' "$out")"
[[ $out != *$'\033'* && $out != *$'\007'* ]] || fail "control bytes reached the terminal: $(printf '%q' "$out")"
printf 'com1 = /dev/a\0b\n' >"$E2E_TMP/nul.conf"
out=$("$HFPANEL" --config "$E2E_TMP/nul.conf" </dev/null 2>&1)
[[ $? == 2 && $out == *"nul.conf:1: a NUL byte"* ]] || fail "a NUL byte: $out"
echo "PASS"
