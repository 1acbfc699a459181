# The real hfpanel in tmux at 80x25 with no radio behind its ports: the start-up panel, rows 0-24,
# against the stored golden capture (the clock's text masked), one check of colour and blink, and
# the message about the missing device on row 24.
# Regenerate the golden file on purpose only: UPDATE_GOLDEN=1 ctest -R startup_panel
source "$(dirname "$0")/lib.sh"
GOLDEN="$HFPANEL_SOURCE_DIR/tests/golden/startup_panel.txt"

start_panel --com1 /dev/hfpanel-no-such-device --com2 /dev/hfpanel-no-such-device-2
wait_for_text "Band Select"
wait_for_text "No such file or directory"

mask_clock() { sed -E '16s/[A-Z][a-z]{2} [A-Z][a-z]{2} [0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}/DDD MMM dd hh:mm:ss yyyy/'; }
screen_text | mask_clock >"$E2E_TMP/panel.txt"
[[ $(wc -l <"$E2E_TMP/panel.txt") == 25 ]] || fail "expected 25 rows, got $(wc -l <"$E2E_TMP/panel.txt")"
if [[ ${UPDATE_GOLDEN:-} == 1 ]]; then
  cp "$E2E_TMP/panel.txt" "$GOLDEN"
  echo "golden file written: $GOLDEN"
fi
diff -u "$GOLDEN" "$E2E_TMP/panel.txt" || fail "the start-up panel differs from $GOLDEN"

# The clock runs: its line shows a real UTC date.
screen_text | sed -n 16p | grep -qE '[A-Z][a-z]{2} [A-Z][a-z]{2} [0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}' ||
  fail "no clock on row 15"

# Colours: "VFO A" in row 0 blinks in bright red (attribute 140), "VFO B" is bright white, the
# frames are green.
row0=$(t capture-pane -p -e -t e2e -S 0 -E 0)
[[ $row0 == *$'\e[5m\e[91mVFO A'* ]] || fail "VFO A is not blinking bright red: $(printf '%q' "$row0")"
[[ $row0 == *$'\e[97mVFO B'* ]] || fail "VFO B is not bright white"
[[ $row0 == $'\e[32m'* ]] || fail "the frame of row 0 is not green"

t send-keys -t e2e F10
[[ $(exit_status) == 0 ]] || fail "F10 should end with status 0"
echo "PASS"
