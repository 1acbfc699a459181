# The real hfpanel in tmux at 80x25 against hfpanel-sim on a pty: the panel fills from the radio's
# replies at start-up and follows every action through the radio's information replies.
source "$(dirname "$0")/lib.sh"

start_sim
start_panel --com1 "$SIM_PTY" --com2 "$E2E_TMP/no-com2"

row() { screen_text | sed -n "$(($1 + 1))p"; }
row_has() { row "$1" | grep -qF -- "$2"; }
wait_row() { wait_until "${3:-10}" row_has "$1" "$2" || fail "row $1 never showed '$2': $(row "$1")"; }

# Start-up: the burst asks for both VFOs and memory channel 0; AI1 makes the radio report.
wait_row 1 "│  14.19500 MHz  ││   7.05000 MHz  ││ Chan =   0 =  0.19800 MHz"
wait_row 1 "USB"
wait_row 12 "RX"
wait_row 9 "Frequency = 14.19500 MHz"

# A typed frequency reaches the radio, and its information reply brings it back to the panel.
# (Keys typed before a prompt shows are queued as keys, so each prompt is awaited first.)
t send-keys -t e2e F7
wait_row 23 "VFO A: What Frequency?"
t send-keys -t e2e "7.1" Enter
wait_row 9 "Frequency =  7.10000 MHz"
t send-keys -t e2e F7
wait_row 23 "VFO A: What Frequency?"
t send-keys -t e2e "14.195" Enter
wait_row 9 "Frequency = 14.19500 MHz"
wait_row 1 "│  14.19500 MHz  │"

# Selecting VFO B, the memory and VFO A again: the row-0 titles and the function follow.
t send-keys -t e2e b
wait_row 0 "VFO_B"
wait_row 9 "Function VFO B  │ Frequency =  7.05000 MHz"
[[ $(t capture-pane -p -e -t e2e -S 0 -E 0) == *$'\e[5m\e[91mVFO_B'* ]] || fail "VFO_B not active"
t send-keys -t e2e m
wait_row 9 "Function Memory │ Frequency =  0.19800 MHz"
wait_row 0 "VFO B"
t send-keys -t e2e a
wait_row 9 "Function VFO A  │ Frequency = 14.19500 MHz"

# Alt+F7 copies memory channel 6 (21.074 MHz USB) into VFO B; selecting B shows it.
t send-keys -t e2e M-F7
wait_row 23 "COPY MEM-->VFO X: Which VFO? (A or B)"
t send-keys -t e2e B
wait_row 23 "COPY MEM-->VFO X: Which Memory?"
t send-keys -t e2e "6" Enter
t send-keys -t e2e b
wait_row 9 "Function VFO B  │ Frequency = 21.07400 MHz"
wait_row 1 "│  21.07400 MHz  │"
t send-keys -t e2e a
wait_row 9 "Function VFO A"

# Transmit, then receive.
t send-keys -t e2e t
wait_row 12 "│     TX    │"
t send-keys -t e2e t
wait_row 12 "│     RX    │"

# Scanning moves the frequency about once a second until it is switched off.
t send-keys -t e2e s
wait_row 9 "Scan  ON"
wait_row 9 "Frequency = 14.19600 MHz" 5

# While a prompt waits for the operator the panel goes on: the scan's reports still move the
# frequency and the clock still runs. Escape then leaves the prompt, sending nothing.
t send-keys -t e2e F7
wait_row 23 "VFO A: What Frequency?"
clock_before=$(row 15)
wait_row 9 "Frequency = 14.19700 MHz" 5
clock_moved() { [[ "$(row 15)" != "$clock_before" ]]; }
wait_until 3 clock_moved || fail "the clock stood still during a prompt"
row_has 23 "VFO A: What Frequency?" || fail "the prompt went away by itself"
t send-keys -t e2e Escape
prompt_gone() { ! row_has 23 "VFO A: What Frequency?"; }
wait_until 5 prompt_gone || fail "Escape did not end the prompt"
t send-keys -t e2e s
wait_row 9 "Scan OFF"

t send-keys -t e2e F10
[[ $(exit_status) == 0 ]] || fail "F10 should end with status 0"
expect_restored "F10"
echo "PASS"
