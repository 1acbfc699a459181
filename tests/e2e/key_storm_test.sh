# The real hfpanel in tmux under a storm of keys: 10,000 random bytes typed into the terminal, a
# long pasted text, one key held down, and a pasted line far longer than the prompt's field. The
# panel neither crashes nor hangs, F10 still ends it with 0, and every command it sent to the port
# (recorded by socat) is one of the command table's forms.
source "$(dirname "$0")/lib.sh"

COM1="$E2E_TMP/com1"
socat -u PTY,link="$COM1",raw,echo=0 CREATE:"$E2E_TMP/wire" 2>"$E2E_TMP/socat.err" &
E2E_PIDS+=($!)
wait_until 5 test -e "$COM1" || fail "socat made no pty"

start_panel --com1 "$COM1" --com2 "$E2E_TMP/no-com2"
wait_for_text "Band Select"
wait_panel_pid

wire() { cat "$E2E_TMP/wire" 2>/dev/null; }
wire_count() { wire | grep -oF -- "$1" | wc -l; }
wire_has_more() { (($(wire_count "$1") > $2)); }
burst="ID;FR;AI1;FA;FB;MR0 00;MD0;RC;IF;"
wait_until 5 eval '[[ $(wire) == "$burst"* ]]' || fail "no start-up burst on the wire: $(wire)"

alive() {
  kill -0 "$PANEL_PID" 2>/dev/null || fail "hfpanel died $1"
  screen_has "Band Select" || fail "the panel is gone from the screen $1"
}

# drain KEY TEXT: presses KEY until its command TEXT shows on the wire, which happens once every
# key queued before it has been handled (a key that finds key_ring full is lost, hence the retry).
drain() {
  local seen deadline=$((SECONDS + 20))
  seen=$(wire_count "$2")
  until wire_has_more "$2" "$seen"; do
    ((SECONDS < deadline)) || fail "the panel never handled $1 after the storm"
    t send-keys -t e2e "$1"
    wait_until 2 wire_has_more "$2" "$seen"
  done
}

# 10,000 bytes from a fixed-seed generator, as hex for send-keys -H. Left out: the bytes the
# terminal turns into signals or flow control (Ctrl-C, Ctrl-Q, Ctrl-S, Ctrl-Z, Ctrl-\), and Escape,
# so that no function key can form by chance (F10 would end the run, a prompt would swallow keys).
random_bytes=()
x=20240601
while ((${#random_bytes[@]} < 10000)); do
  x=$(((x * 1103515245 + 12345) & 0x7fffffff))
  b=$(((x >> 16) & 0xff))
  case $b in 3 | 17 | 19 | 26 | 27 | 28) continue ;; esac
  printf -v hex '%02x' "$b"
  random_bytes+=("$hex")
done
# Typed in groups of 40 bytes, each worked off before the next, so that every byte reaches the
# dispatcher (more bytes than a few dozen in one read are a paste, which is dropped); the storms
# that overflow the ring follow.
for ((i = 0; i < ${#random_bytes[@]}; i += 40)); do
  t send-keys -t e2e -H "${random_bytes[@]:i:40}"
  drain Up "FA000"  # nothing but the Up arrow makes an FA command here
done
alive "in the random bytes"

# A pasted text: words, digits and line ends (Enter), about 6,000 characters. A paste is no keys:
# nothing of it reaches the port.
text=""
for ((i = 0; i < 150; ++i)); do text+="the quick brown fox $i jumps over a lazy dog; moves: 14.195 7.05"$'\n'; done
drain v "VR;"
commands() { wire | sed 's/IF;//g'; }
wait_until 5 eval '[[ $(commands) == *"VR;" ]]' || fail "VR; is not the last command: $(wire | tail -c 40)"
before_paste=$(commands)
t set-buffer -b storm -- "$text"
t paste-buffer -b storm -d -t e2e
wait_row 24 "paste ignored"
alive "in the pasted text"
t send-keys -t e2e r
wait_until 5 eval '[[ $(commands) == *"RC;" ]]' || fail "no RC; after the paste: $(wire | tail -c 40)"
[[ $(commands) == "${before_paste}RC;" ]] || fail "the paste sent: $(commands | tail -c 40)"

# One key held down: Up arrow 500 times, each an escape sequence of its own, 16 at a time (more
# at once would be a paste).
held=()
for ((i = 0; i < 16; ++i)); do held+=(Up); done
for ((i = 0; i < 32; ++i)); do t send-keys -t e2e "${held[@]}"; done
alive "with a key held down"
drain v "VR;"

# A line of 1,000 characters pasted into the VFO A prompt: 21 zeros, then 14.25, then letters. The
# prompt takes what fits its field (25 characters), so the number read is 14.2, and it is sent
# on Enter only. (The line's own limit of 254 typed characters is the prompt's unit test.)
t send-keys -t e2e F7
wait_row 23 "VFO A: What Frequency?"
zeros=$(printf '0%.0s' {1..21})
t set-buffer -b line -- "${zeros}14.25$(printf 'x%.0s' {1..974})"
t paste-buffer -b line -d -t e2e
wait_row 23 "VFO A: What Frequency?  ${zeros}14.2"
[[ $(row 23) == "VFO A: What Frequency?  ${zeros}14.2" ]] || fail "row 23 holds: $(row 23)"
t send-keys -t e2e Enter
wait_until 5 eval '[[ $(wire) == *"FA00014200000;" || $(wire) == *"FA00014200000;IF;" ]]' ||
  fail "the long line should send FA00014200000; the wire ends with $(wire | tail -c 20)"
wait_until 5 eval '! row_has 23 "VFO A: What Frequency?"' || fail "the prompt row was not blanked"
alive "after the long line"

t send-keys -t e2e F10
[[ $(exit_status 15) == 0 ]] || fail "F10 should end with status 0, got $(cat "$E2E_TMP/status")"
expect_restored "F10"

# Every text on the wire is a whole command of a known form.
wire_text=$(wire)
[[ $wire_text == "$burst"* ]] || fail "the wire does not start with the burst"
[[ $wire_text == *";" ]] || fail "the wire ends inside a command: ${wire_text: -20}"
commands=${wire_text#"$burst"}
bad=$(tr ';' '\n' <<<"${commands%;}" | grep -vxE \
  '(DN|UP|RC|RD|RU|RX|TX|VR|IF)|(FN|LK|MD|RT|SC|SP|XT)[0-9]+|F[AB][-0-9]{11,}|MC [0-9]{2}|MR0 [0-9]{2}' |
  head -5)
[[ -z $bad ]] || fail "commands outside the table's forms: $bad"
echo "PASS"
