# The clock box shows the system clock's UTC however far from UTC the process's zone is, with the
# TIMEZONE entry still required (start_panel sets TIMEZONE=EDT, which once meant local + 4 hours).
source "$(dirname "$0")/lib.sh"

export TZ=Pacific/Kiritimati  # UTC+14: the local date is often a day ahead
start_panel --com1 /dev/hfpanel-no-such-device --com2 /dev/hfpanel-no-such-device-2
wait_for_text "Band Select"
# The minute of `date -u` on row 15; polled, so a minute that turns over meanwhile does no harm.
clock_is_utc() { screen_text | sed -n 16p | grep -qF "$(date -u '+%a %b %d %H:%M')"; }
wait_until 10 clock_is_utc ||
  fail "the clock is not UTC: '$(screen_text | sed -n 16p)', date -u: '$(date -u)'"
t send-keys -t e2e F10
[[ $(exit_status) == 0 ]] || fail "F10 should end with status 0"
echo "PASS"
