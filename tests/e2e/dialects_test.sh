# Each key against a simulated radio of each dialect, through the real hfpanel in tmux with
# --dialect auto: the dialect is found with reads only, start-up leaves the radio as it was, every
# key of the table shows what it should, and at the end the panel shows the radio's true state
# (asked of the radio itself once the panel has gone).
source "$(dirname "$0")/lib.sh"

TRACE="$E2E_TMP/trace"

# The keys: the dialects a row is for, a name, what is pressed (items split on ","; "=TEXT" waits
# until the screen shows TEXT, a prompt's question), and the row and text the panel then shows.
KEYS=$(
  cat <<'EOF'
both|b|b|9|Function VFO B
both|p split on|p|12|    ON
both|p split off|p|12|   OFF
both|a|a|9|Function VFO A
both|o|o|1| CW
both|F8 7.1|F8,=VFO B: What Frequency?,7.1,Enter|1|   7.10000 MHz
both|l lock on|l|6|Lock  ON
both|l lock off|l|6|Lock OFF
both|F5 RIT on|F5|9|RIT  ON
both|F5 RIT off|F5|9|RIT OFF
both|F2 up|F2|9|Frequency = 14.19501 MHz
newer|v|v|24|V: not available in the newer dialect
both|F9 5|F9,=SET MEM CHANNEL: Which one?,5,Enter|1|Chan =   5 = 15.00000 MHz
both|Alt+F7 b 7|M-F7,=Which VFO? (A or B),b,=Which Memory?,7,Enter|1|  28.40000 MHz  │
both|m|m|9|Function Memory
both|a again|a|9|Function VFO A
EOF
)

press() {
  local item items
  IFS=',' read -r -a items <<<"$1"
  for item in "${items[@]}"; do
    if [[ $item == =* ]]; then
      wait_for_text "${item#=}" 5
    else
      t send-keys -t e2e -- "$item"
    fi
  done
}

for dialect in classic newer; do
  rm -f "$TRACE"
  start_sim --dialect "$dialect" --report individual
  start_panel --com1 "$SIM_PTY" --com2 /dev/hfpanel-no-such-device --trace "$TRACE"
  wait_row 1 "│  14.19500 MHz  ││   7.05000 MHz  │"
  wait_row 24 "radio dialect: $dialect"

  # Start-up: the reads that tell the dialect apart, then the dialect's own start-up; the newer
  # one reads only (and switches the reports on), so the radio keeps its mode, offset and memory.
  sent=$(sed -n 's/^[0-9.]* COM1 > //p' "$TRACE" | tr -d '\n')
  if [[ $dialect == classic ]]; then
    [[ $sent == "ID;FR;AI1;FA;FB;MR0 00;MD0;RC;IF;"* ]] || fail "classic start-up: $sent"
  else
    [[ $sent == "ID;FR;FA;FB;FR;FT;MD;IF;AI2;AI;"* ]] || fail "newer start-up: $sent"
    wait_row 1 "Chan =   0 =  0.19800 MHz"
    [[ ${sent#ID;FR;FA;FB;FR;FT;MD;IF;AI2;AI;} =~ ^(MR0000;)?$ ]] ||
      fail "the newer start-up sent more than reads: $sent"
  fi
  wait_row 1 "    USB    "

  while IFS='|' read -r which name keys row text; do
    [[ $which == both || $which == "$dialect" ]] || continue
    press "$keys"
    wait_row "$row" "$text" 5
    echo "$dialect: $name shows '$text'"
  done <<<"$KEYS"

  # The panel's last word, then the radio's own, asked once the panel has gone.
  panel=$(screen_text)
  t send-keys -t e2e F10
  [[ $(exit_status) == 0 ]] || fail "$dialect: F10 should end with status 0"
  info=$(radio_information)
  [[ -n $info ]] || fail "$dialect: the radio gave no information reply"
  mhz=$(awk -v hz="${info:2:11}" 'BEGIN { printf "%8.5f", hz / 1e6 }')
  grep -qF "Frequency = $mhz MHz" <<<"$panel" || fail "$dialect: the radio works on $mhz: $info"
  [[ ${info:30:1} == 0 ]] || fail "$dialect: the radio is not on VFO A: $info"
  # The mode box names the radio's mode digit (memory mode took channel 5's AM).
  names=([1]="LSB" [2]="USB" [3]=" CW" [4]=" FM" [5]=" AM" [6]="FSK")
  mode=${names[${info:29:1}]:-???}
  grep -qF "│    $mode    │" <<<"$panel" || fail "$dialect: the mode differs from the radio's: $info"
  [[ ${info:32:1} == 0 ]] && grep -qF "│    OFF    │  │" <<<"$panel" ||
    fail "$dialect: split differs from the radio's: $info"
  stop_panel
  kill "$SIM_PID" 2>/dev/null
  wait "$SIM_PID" 2>/dev/null
done

# A radio that reports: not a byte goes out while nothing happens. One that takes AI2; but never
# reports: its dial's turn shows within a few --poll-ms, read by the panel.
sent_lines() { grep -c ' COM1 > ' "$TRACE"; }
for auto_info in normal ignored; do
  rm -f "$TRACE"
  start_sim --dialect newer --auto-info "$auto_info"
  start_panel --com1 "$SIM_PTY" --com2 /dev/hfpanel-no-such-device --trace "$TRACE" --poll-ms 200
  wait_row 24 "radio dialect: newer"
  wait_row 1 "Chan =   0 =  0.19800 MHz"
  kill -USR1 "$SIM_PID"
  if [[ $auto_info == normal ]]; then
    wait_row 9 "Frequency = 14.19600 MHz" 5
    before=$(sent_lines)
    idle_since=$(date +%s)
    wait_until 5 eval '(( $(date +%s) - idle_since >= 2 ))'
    (($(sent_lines) == before)) || fail "a reporting radio was sent $(($(sent_lines) - before)) commands while idle"
  else
    wait_row 9 "Frequency = 14.19600 MHz" 3
    grep -qF "> IF;" "$TRACE" || fail "the radio that does not report was not read"
  fi
  echo "newer, auto-info $auto_info: the dial's turn shown"
  stop_panel
  kill "$SIM_PID" 2>/dev/null
  wait "$SIM_PID" 2>/dev/null
done
echo "PASS"
