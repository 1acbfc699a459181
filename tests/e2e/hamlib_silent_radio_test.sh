# A real Hamlib model of another family (model 1021) on a pty whose other side never answers: a
# key for a function the model lacks is refused on row 24 and sends nothing, the bottom row says
# that the radio does not answer, the panel stays responsive while Hamlib waits out its timeouts,
# and F10 ends it within a second whatever Hamlib is doing. The device is held by its UUCP lock, as
# the native link holds it.
source "$(dirname "$0")/lib.sh"

command -v socat >/dev/null || fail "socat is needed"
RADIO="$E2E_TMP/radio"
socat pty,raw,echo=0,link="$RADIO" pty,raw,echo=0,link="$E2E_TMP/nobody" 2>"$E2E_TMP/socat.err" &
E2E_PIDS+=($!)
wait_until 5 test -e "$RADIO" || fail "socat made no pty"

export HFPANEL_LOCK_DIR="$E2E_TMP/locks"
mkdir -p "$HFPANEL_LOCK_DIR"
start_panel --rig-model 1021 --com1 "$RADIO" --trace "$E2E_TMP/trace"
wait_for_text "Band Select"
# The model has no lock: once Hamlib has the radio open, L is refused.
refused() {
  t send-keys -t e2e l
  wait_until 0.5 row_has 24 "lock: not available on this radio"
}
wait_until 10 refused || fail "L was not refused: $(row 24)"
wait_row 6 "Lock ---"
wait_row 24 "no answer (radio off? port, speed, cable?)" 15
locks=("$HFPANEL_LOCK_DIR"/LCK..*)
[[ -e ${locks[0]} ]] || fail "no lock file for the radio's device"
wait_panel_pid
[[ $(tr -d ' \n' <"${locks[0]}") == "$PANEL_PID" ]] || fail "the lock holds $(cat "${locks[0]}")"

# Responsive while every call of Hamlib's waits for an answer: a prompt opens and goes at once.
start_ms=$(date +%s%3N)
t send-keys -t e2e F7
wait_row 23 "VFO A" 2
t send-keys -t e2e Escape
wait_until 2 eval '! row_has 23 "VFO A"' || fail "Escape did not close the prompt"
((($(date +%s%3N) - start_ms) < 1500)) || fail "the prompt took $(($(date +%s%3N) - start_ms)) ms"

start_ms=$(date +%s%3N)
t send-keys -t e2e F10
wait_until 3 test -s "$E2E_TMP/status" || fail "F10 did not end the panel"
elapsed=$(($(date +%s%3N) - start_ms))
((elapsed < 1000)) || fail "F10 took $elapsed ms to end the panel"
[[ $(cat "$E2E_TMP/status") == 0 ]] || fail "F10 ended with $(cat "$E2E_TMP/status")"
echo "F10 ended the panel in $elapsed ms"
[[ ! -e ${locks[0]} ]] || fail "the lock file was left behind"
expect_restored "silent radio"
stop_panel
# The trace says what Hamlib was asked and that the radio did not answer it.
grep -Eq "^[0-9.]+ COM1 > get_vfo$" "$E2E_TMP/trace" || fail "no get_vfo asked in the trace:
$(head -c 2000 "$E2E_TMP/trace")"
grep -Eq "^[0-9.]+ COM1 < get_vfo: .* \(Hamlib -[0-9]+\)$" "$E2E_TMP/trace" ||
  fail "no unanswered get_vfo in the trace: $(head -c 2000 "$E2E_TMP/trace")"

# A model whose open alone waits seconds for a silent radio (3073): F10 during it still ends the
# panel within a second; Hamlib's call is left behind, but not the device's lock file.
start_panel --rig-model 3073 --com1 "$RADIO"
wait_for_text "Band Select"
wait_until 5 test -e "${locks[0]}" || fail "no lock file during Hamlib's open"
start_ms=$(date +%s%3N)
t send-keys -t e2e F10
wait_until 3 test -s "$E2E_TMP/status" || fail "F10 did not end the panel during Hamlib's open"
elapsed=$(($(date +%s%3N) - start_ms))
((elapsed < 1000)) || fail "F10 during Hamlib's open took $elapsed ms"
[[ $(cat "$E2E_TMP/status") == 0 ]] || fail "F10 ended with $(cat "$E2E_TMP/status")"
echo "F10 during Hamlib's open ended the panel in $elapsed ms"
[[ ! -e ${locks[0]} ]] || fail "the lock file was left behind by the call still in Hamlib"
expect_restored "silent radio, F10 during the open"
stop_panel

# A crash (here a signal from outside) removes the lock file as well.
start_panel --rig-model 3073 --com1 "$RADIO"
wait_for_text "Band Select"
wait_until 5 test -e "${locks[0]}" || fail "no lock file during Hamlib's open"
wait_panel_pid
kill -SEGV "$PANEL_PID"
wait_until 3 test -s "$E2E_TMP/status" || fail "SIGSEGV did not end the panel"
[[ $(cat "$E2E_TMP/status") == 139 ]] || fail "SIGSEGV ended with $(cat "$E2E_TMP/status")"
[[ ! -e ${locks[0]} ]] || fail "the crash left the lock file behind"
expect_restored "silent radio, crash"
exit 0
