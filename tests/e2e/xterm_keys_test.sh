# The real hfpanel in a real xterm (under Xvfb, keys typed with xdotool) with a pty standing for
# COM1: xterm's own Alt (Meta sets the eighth bit, sent as UTF-8) with letters sends nothing,
# Ctrl-S does not freeze the panel, Escape then a digit is a function key, F10 ends it.
# Skipped with a message where Xvfb, xterm or xdotool are missing.
source "$(dirname "$0")/lib.sh"

for tool in Xvfb xterm xdotool; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (scripts/install-deps installs it)"
    exit 0
  fi
done

exec 3>"$E2E_TMP/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$E2E_TMP/xvfb.log" 2>&1 &
E2E_PIDS+=($!)
exec 3>&-
wait_until 10 test -s "$E2E_TMP/display" || fail "Xvfb did not start: $(cat "$E2E_TMP/xvfb.log")"
export DISPLAY=":$(head -1 "$E2E_TMP/display")"

socat -u PTY,link="$E2E_TMP/com1",raw,echo=0 CREATE:"$E2E_TMP/wire" 2>"$E2E_TMP/socat.err" &
E2E_PIDS+=($!)
wait_until 5 test -e "$E2E_TMP/com1" || fail "socat made no pty"

# xterm's defaults, spelled out: Meta sets the eighth bit rather than sending Escape first.
LC_ALL=C.UTF-8 xterm -geometry 80x25 -title hfpanel-e2e \
  -xrm 'XTerm*metaSendsEscape: false' -xrm 'XTerm*eightBitInput: true' -e sh -c \
  "TIMEZONE=EDT $HFPANEL --com1 $E2E_TMP/com1 --com2 $E2E_TMP/no-com2; echo \$? > $E2E_TMP/status" \
  >"$E2E_TMP/xterm.log" 2>&1 &
E2E_PIDS+=($!)

# No radio answers on this wire: the IF; questions the panel asks after the start-up burst and
# after a silence are left out of the comparisons, which are about the keys.
wire() { sed 's/IF;//g' "$E2E_TMP/wire" 2>/dev/null; }
wire_is() { [[ "$(wire)" == "$1" ]]; }
sent="ID;FR;AI1;FA;FB;MR0 00;MD0;RC;"
expect_next() {
  wait_until 5 wire_is "$sent$1" || fail "after '$sent' the wire should hold '$1' only: '$(wire)'"
  sent="$sent$1"
}
wait_until 10 wire_is "$sent" || fail "the panel did not start in xterm: $(cat "$E2E_TMP/xterm.log")"
window=$(xdotool search --sync --name hfpanel-e2e | head -1)
[[ -n $window ]] || fail "no xterm window"
# Keys typed through the X server go to the window under the pointer.
xdotool mousemove --window "$window" 100 100
key() { xdotool key --delay 20 "$@"; }

key alt+t alt+l alt+p alt+s alt+o alt+a alt+b
key r
expect_next "RC;"
key ctrl+s F2
expect_next "UP;"
key ctrl+q Escape 1
expect_next "DN;"
key Escape 0
wait_until 10 test -s "$E2E_TMP/status" || fail "Esc 0 did not end the panel"
[[ $(cat "$E2E_TMP/status") == 0 ]] || fail "Esc 0 should end with 0, got $(cat "$E2E_TMP/status")"
# The radio never said that it receives, so the ending takes the transmitter off the air.
wait_until 5 wire_is "${sent}RX;" || fail "the ending should send RX; only: $(wire)"
echo "PASS"
