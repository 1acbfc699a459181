# Shared helpers of the end-to-end tests: a private tmux server per test, polling waits with
# timeouts, and clean-up of everything a test started.
# Needs: HFPANEL, HFPANEL_SIM (paths of the built programs), set by ctest.

set -u
# The panel draws its lines in UTF-8 only in a UTF-8 locale, and tmux passes them on only in one:
# every test runs in the same locale whatever the caller's (a login shell has none at all). A test
# that needs another sets it for the panel alone.
for var in $(compgen -e | grep '^LC_'); do unset "$var"; done
unset LANGUAGE
export LANG=C.UTF-8
# tmux runs a window's command through $SHELL: bash runs a lone command in its place (the window's
# pid is then the program's parent, as panel_pid expects), where a user's /bin/sh forks under it.
SHELL=$(command -v bash)
export SHELL

# sbin_tool NAME: the path of a system tool that a normal user's PATH may leave out (ser2net, ip).
sbin_tool() {
  PATH="$PATH:/usr/local/sbin:/usr/sbin:/sbin" command -v "$1"
}

E2E_TMP=$(mktemp -d /tmp/hfpanel-e2e.XXXXXX)
# The programs under test read no configuration file of the user running the tests.
export XDG_CONFIG_HOME="$E2E_TMP/config"
TMUX_SOCKET="hfpanel-e2e-$$"
E2E_PIDS=()

e2e_cleanup() {
  tmux -L "$TMUX_SOCKET" kill-server 2>/dev/null
  for pid in "${E2E_PIDS[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${E2E_PIDS[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$E2E_TMP"
}
trap e2e_cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  if tmux -L "$TMUX_SOCKET" has-session 2>/dev/null; then
    echo "--- screen ---" >&2
    tmux -L "$TMUX_SOCKET" capture-pane -p -t e2e >&2
  fi
  exit 1
}

t() { tmux -L "$TMUX_SOCKET" "$@"; }

# wait_until TIMEOUT_S COMMAND...: polls COMMAND every 20 ms until it succeeds.
wait_until() {
  local timeout=$1
  shift
  local deadline=$((SECONDS + timeout))
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.02
  done
}

screen_text() { t capture-pane -p -t e2e; }
screen_has() { screen_text | grep -qF -- "$1"; }
# wait_for_text TEXT [TIMEOUT]: fails the test when TEXT does not show in time.
wait_for_text() { wait_until "${2:-10}" screen_has "$1" || fail "screen never showed: $1"; }

# start_sim: runs hfpanel-sim on a pty with a fixed link name; sets SIM_PTY and SIM_PID.
start_sim() {
  SIM_PTY="$E2E_TMP/radio"
  "$HFPANEL_SIM" --link "$SIM_PTY" "$@" >"$E2E_TMP/sim.out" 2>"$E2E_TMP/sim.err" &
  SIM_PID=$!
  E2E_PIDS+=("$SIM_PID")
  wait_until 10 test -e "$SIM_PTY" || fail "hfpanel-sim did not create its pty"
}

# radio_information: the radio's information reply, asked for on its pty once the panel has gone.
# Replies still on their way to the panel come first; the AI; asked after IF; marks the end of
# the answer.
radio_information() {
  local fd reply="" last=""
  exec {fd}<>"$SIM_PTY" || return 1
  printf 'IF;AI;' >&"$fd"
  while IFS= read -r -t 3 -d ';' reply <&"$fd"; do
    [[ $reply == AI* ]] && break
    [[ $reply == *IF* ]] && last=IF${reply#*IF}
  done
  exec {fd}>&-
  printf '%s' "$last"
}

# start_panel ARGS...: runs hfpanel in an 80x25 tmux window; its exit status lands in
# $E2E_TMP/status and the terminal settings after it in $E2E_TMP/stty.after.
start_panel() {
  local cmd="ulimit -c 0; stty -g > $E2E_TMP/stty.before; TIMEZONE=EDT $HFPANEL $*; echo \$? > $E2E_TMP/status; stty -g > $E2E_TMP/stty.after; sleep 30"
  t -f /dev/null new-session -d -s e2e -x 80 -y 25 "bash --norc -c '$cmd'"
  t set-option -t e2e -g status off >/dev/null
  t resize-window -t e2e -x 80 -y 25 2>/dev/null || true
}

# start_panel_with_rigctld ARGS...: start_panel ARGS... --rigctld 127.0.0.1:PORT on a free port
# (another program may hold the first one tried, and the panel then ends with its own status);
# sets PORT.
start_panel_with_rigctld() {
  local _
  for _ in 1 2 3 4 5; do
    PORT=$((20000 + RANDOM % 30000))
    start_panel "$@" --rigctld "127.0.0.1:$PORT"
    wait_until 10 eval 'test -s "$E2E_TMP/status" || screen_has "Band Select"'
    test -s "$E2E_TMP/status" || return 0
    stop_panel
  done
  fail "the panel did not start with --rigctld"
}

# exit_status [TIMEOUT]: waits for the panel to end and prints its exit status.
exit_status() {
  wait_until "${1:-10}" test -s "$E2E_TMP/status" || fail "hfpanel did not end"
  cat "$E2E_TMP/status"
}

# stop_panel: ends start_panel's tmux session and forgets its results, so that start_panel can run
# again in the same test.
stop_panel() {
  t kill-session -t e2e 2>/dev/null
  # The tmux server ends with its last session; a new session asked of a server that is still
  # on its way out dies with it. So the next start waits until this server is gone.
  wait_until 5 eval '! pgrep -f -- "-L $TMUX_SOCKET " >/dev/null' ||
    fail "the tmux server of the last panel did not end"
  rm -f "$E2E_TMP/status" "$E2E_TMP/stty.before" "$E2E_TMP/stty.after"
}

# panel_pid: the pid of the hfpanel that start_panel runs; fails while there is none.
panel_pid() { pgrep -P "$(t display-message -p -t e2e '#{pane_pid}')" -x hfpanel; }
# wait_panel_pid: waits for that process and puts its pid in PANEL_PID.
wait_panel_pid() {
  wait_until 10 panel_pid >/dev/null || fail "no hfpanel process in the window"
  PANEL_PID=$(panel_pid)
}

# Screen rows are numbered from 0, as the panel numbers them.
row() { screen_text | sed -n "$(($1 + 1))p"; }
row_has() { row "$1" | grep -qF -- "$2"; }
wait_row() { wait_until "${3:-10}" row_has "$1" "$2" || fail "row $1 never showed '$2': $(row "$1")"; }

cursor_visible() { [[ $(t display-message -p -t e2e '#{cursor_flag}') == 1 ]]; }
# expect_restored WHAT: the terminal settings after the panel equal those before it, and the
# cursor is visible again.
expect_restored() {
  wait_until 5 test -s "$E2E_TMP/stty.after" || fail "$1: no terminal settings after the run"
  cmp -s "$E2E_TMP/stty.before" "$E2E_TMP/stty.after" || fail "$1: terminal settings not restored"
  wait_until 5 cursor_visible || fail "$1: cursor not visible after exit"
}
