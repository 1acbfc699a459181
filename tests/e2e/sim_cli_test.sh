# hfpanel-sim as a program: its pty behind a fixed link answers commands, its TCP listener does
# the same, SIGTERM and SIGINT end it with status 0 (link removed), bad options give status 2.
source "$(dirname "$0")/lib.sh"

# ended PID: the process has exited (gone, or a zombie waiting to be reaped).
ended() {
  local state
  state=$(ps -o stat= -p "$1" 2>/dev/null)
  [[ -z "$state" || "$state" == Z* ]]
}

# stop_with SIGNAL PID: sends SIGNAL, waits for the end and fails unless the exit status is 0.
stop_with() {
  kill -s "$1" "$2"
  wait_until 5 ended "$2" || fail "hfpanel-sim did not end on $1"
  wait "$2"
  local status=$?
  [[ $status == 0 ]] || fail "SIG$1 should end hfpanel-sim with status 0, got $status"
}

# expect_reply FD TEXT: the next reply on FD (up to its ";") must be TEXT.
expect_reply() {
  local reply=""
  read -r -t 5 -d ';' -u "$1" reply || fail "no reply (expected '$2;'), got '$reply'"
  [[ "$reply;" == "$2" ]] || fail "expected '$2', got '$reply;'"
}

IF_FACTORY="IF00014195000     +000000000020000;"

# A pty behind a fixed link; the printed line is the device the link points at.
start_sim --rate 0
wait_until 5 test -s "$E2E_TMP/sim.out" || fail "hfpanel-sim printed no path"
printed=$(cat "$E2E_TMP/sim.out")
[[ "$(readlink "$SIM_PTY")" == "$printed" ]] || fail "link -> $(readlink "$SIM_PTY"), printed $printed"
[[ -c "$printed" ]] || fail "$printed is not a character device"

exec 3<>"$SIM_PTY"
printf 'AI1;FA;' >&3
expect_reply 3 "$IF_FACTORY"
expect_reply 3 "FA00014195000;"
printf 'FN2;MC 05;' >&3
expect_reply 3 "IF00000198000     +000000000052000;"
expect_reply 3 "IF00015000000     +000000005052000;"
exec 3>&-

stop_with TERM "$SIM_PID"
[[ -e "$SIM_PTY" || -L "$SIM_PTY" ]] && fail "the link was not removed"

# TCP on a free loopback port.
"$HFPANEL_SIM" --listen 127.0.0.1:0 >"$E2E_TMP/tcp.out" 2>"$E2E_TMP/tcp.err" &
TCP_PID=$!
E2E_PIDS+=("$TCP_PID")
wait_until 5 test -s "$E2E_TMP/tcp.out" || fail "hfpanel-sim --listen printed no address"
address=$(cat "$E2E_TMP/tcp.out")
[[ "$address" == 127.0.0.1:* ]] || fail "unexpected address '$address'"
exec 4<>"/dev/tcp/127.0.0.1/${address##*:}" || fail "cannot connect to $address"
printf 'FB;LK1;LK;' >&4
expect_reply 4 "FB00007050000;"
expect_reply 4 "LK1;"
exec 4>&-
stop_with INT "$TCP_PID"

# The command line.
# -h and --help give the same text, within 80 columns; --version the GNU form.
"$HFPANEL_SIM" --help >"$E2E_TMP/help" || fail "--help should exit 0"
grep -q -- "--listen HOST:PORT" "$E2E_TMP/help" || fail "--help does not document --listen"
"$HFPANEL_SIM" -h | cmp -s - "$E2E_TMP/help" || fail "-h is not --help"
wide=$(awk 'length($0) > 80' "$E2E_TMP/help")
[[ -z $wide ]] || fail "--help is wider than 80 columns: $wide"
version=$("$HFPANEL_SIM" --version) || fail "--version should exit 0"
[[ $(head -1 <<<"$version") =~ ^hfpanel-sim\ \(hfpanel\)\ [0-9]+\.[0-9]+\.[0-9]+$ &&
   $version == *"Copyright (C) "*"License GPLv3+"* ]] || fail "--version: $version"
for bad in "--bogus" "--rate" "--rate -3" "--listen nocolon" "--link x --listen :5000" "extra" \
  "--baud 4000" "--stop-bits 3" "--layout tabs" "--report sometimes" "--silent=yes" \
  "--version=1" "-x"; do
  # shellcheck disable=SC2086  # the cases are word lists on purpose
  "$HFPANEL_SIM" $bad >/dev/null 2>"$E2E_TMP/bad.err"
  status=$?
  [[ $status == 2 ]] || fail "'$bad' should exit 2, got $status"
  grep -q "^usage: hfpanel-sim" "$E2E_TMP/bad.err" || fail "'$bad' printed no usage"
done
# An argument's control bytes come back escaped, never raw to the terminal.
"$HFPANEL_SIM" $'--\e]0;owned\a' >/dev/null 2>"$E2E_TMP/bad.err"
grep -qF "unknown option '--\x1b]0;owned\x07'" "$E2E_TMP/bad.err" || fail "escaped: $(cat "$E2E_TMP/bad.err")"
echo "PASS"
