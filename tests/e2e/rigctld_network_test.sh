# The rigctld server's address and who may use it, in a network namespace of the test's own (only
# its loopback device exists there, so an address open to "every network" reaches nothing beyond
# this test): on [::] it serves IPv6 and IPv4 clients alike, and says on stderr and on the bottom
# row that any host that can reach it can key the transmitter; on 127.0.0.1 it says nothing of the
# kind; with --rigctld-allow it refuses the clients from other addresses, and serves the others.
if [[ -z ${HF_IN_NETNS:-} ]]; then
  ip_tool=$(PATH="$PATH:/usr/local/sbin:/usr/sbin:/sbin" command -v ip)
  if [[ -z $ip_tool ]] || ! unshare -rn true 2>/dev/null; then
    echo "SKIP: no network namespace of our own here (or no ip tool)"
    exit 0
  fi
  exec unshare -rn env HF_IN_NETNS=1 HF_IP="$ip_tool" bash "$0" "$@"
fi
"$HF_IP" link set lo up || { echo "FAIL: no loopback in the namespace" >&2; exit 1; }
source "$(dirname "$0")/lib.sh"

PORT=4532
# ask FAMILY HOST [SOURCE]: sends "f" as a client and prints the first answer line, or "closed".
ask() {
  python3 - "$@" "$PORT" <<'PY'
import socket, sys
family = socket.AF_INET6 if sys.argv[1] == "6" else socket.AF_INET
s = socket.socket(family, socket.SOCK_STREAM)
s.settimeout(5)
if len(sys.argv) > 4:
    s.bind((sys.argv[3], 0))
s.connect((sys.argv[2], int(sys.argv[-1])))
try:
    s.sendall(b"f\n")
    line = s.makefile().readline().strip()
    print(line if line else "closed")
except OSError:
    print("closed")
PY
}

# run_panel ARGS...: the panel on the simulated radio, its stderr kept.
run_panel() {
  printf 'exec "%s" "$@" 2>"%s"\n' "$HFPANEL" "$E2E_TMP/stderr" >"$E2E_TMP/panel.sh"
  HFPANEL="bash $E2E_TMP/panel.sh" start_panel --simulate "$@"
  wait_row 1 "14.19500 MHz"
}

warning="any host that can reach [::]:$PORT can key the transmitter"
run_panel --rigctld "[::]:$PORT"
wait_row 24 "$warning"
grep -qF "hfpanel: warning: $warning" "$E2E_TMP/stderr" ||
  fail "no warning on stderr: $(cat "$E2E_TMP/stderr")"
[[ $(ask 6 ::1) == 14195000 ]] || fail "[::] does not serve an IPv6 client"
[[ $(ask 4 127.0.0.1) == 14195000 ]] || fail "[::] does not serve an IPv4 client"
t send-keys -t e2e F10
[[ $(exit_status) == 0 ]] || fail "F10 should end with 0"
stop_panel

run_panel --rigctld "127.0.0.1:$PORT" --rigctld-allow 127.0.0.2,::1
[[ $(ask 4 127.0.0.1 127.0.0.1) == closed ]] || fail "a client outside --rigctld-allow was served"
wait_row 24 "rigctld: refused 127.0.0.1:"
row_has 24 "not in --rigctld-allow" || fail "row 24 does not say why: $(row 24)"
[[ $(ask 4 127.0.0.1 127.0.0.2) == 14195000 ]] || fail "an allowed client was not served"
grep -qF "warning" "$E2E_TMP/stderr" && fail "a loopback server warned: $(cat "$E2E_TMP/stderr")"
screen_has "can key the transmitter" && fail "a loopback server warned on the panel"
t send-keys -t e2e F10
[[ $(exit_status) == 0 ]] || fail "F10 should end with 0"
echo "PASS"
