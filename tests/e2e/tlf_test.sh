# tlf, the contest logger, in a second tmux window against the panel's rigctld server through
# Hamlib's NET rigctl (model 2): it reads the panel's frequency, follows a change made at the panel,
# and its own frequency and mode changes reach the radio. (tlf 1.4 reads the radio's frequency
# only: it sets the mode but never asks for it, so a mode changed at the panel stays unseen there.)
source "$(dirname "$0")/lib.sh"

command -v tlf >/dev/null || fail "tlf is missing (Debian package tlf)"
TRACE="$E2E_TMP/trace"

start_panel_with_rigctld --simulate --trace "$TRACE"
wait_row 1 "│  14.19500 MHz  ││   7.05000 MHz  │"
wait_row 1 "│    USB    │"

mkdir "$E2E_TMP/tlf"
cat >"$E2E_TMP/tlf/logcfg.dat" <<CONFIG
CALL=N0CALL
CONTEST=qso
LOGFILE=qso.log
RADIO_CONTROL
RIGMODEL=2
RIGPORT=127.0.0.1:$PORT
CONFIG
# In its own window, left in the background so that the panel's stays the one the helpers read.
t new-window -d -t e2e -n tlf "cd $E2E_TMP/tlf && HOME=$E2E_TMP tlf; sleep 30"
tlf_has() { t capture-pane -p -t e2e:tlf | grep -qF -- "$1"; }
wait_tlf() { wait_until 20 tlf_has "$1" || fail "tlf never showed '$1': $(t capture-pane -p -t e2e:tlf)"; }
wait_tlf "Press any key to continue"
t send-keys -t e2e:tlf Enter

# The panel to tlf: its frequency, and a band change made at the panel.
wait_tlf "TRX: 14195.0"
t send-keys -t e2e:0 Up
wait_row 1 "│  15.19500 MHz  │"
wait_tlf "TRX: 15195.0"

# tlf to the panel: a frequency typed in its call field, with its CW mode, then :SSB.
t send-keys -t e2e:tlf "14025" Enter
wait_row 1 "│  14.02500 MHz  │"
wait_row 1 "│     CW    │"
wait_tlf "TRX: 14025.0"
t send-keys -t e2e:tlf ":SSB" Enter
wait_row 1 "│    USB    │"
grep -qF "> FA00014025000;" "$TRACE" || fail "tlf's frequency is not in the trace"
grep -E "> (FN|FR|FT)[0-9]" "$TRACE" && fail "a VFO was selected on the line"

t kill-window -t e2e:tlf
t send-keys -t e2e F10
[[ $(exit_status) == 0 ]] || fail "F10 should end with status 0"
echo "PASS"
