# hfpanel --list-ports against a machine this test makes: ptys standing for a USB adapter (with a
# by-id link), an on-board UART and a USB modem; a sysfs tree that describes them, plus a ttyS
# without a UART and a virtual terminal that must not be listed; a UUCP lock of a live process, a
# stale lock, a flock, a running hfpanel, and a user without access.
source "$(dirname "$0")/lib.sh"

DEV="$E2E_TMP/dev"
SYS="$E2E_TMP/sys"
LOCKS="$E2E_TMP/lock"
mkdir -p "$DEV/serial/by-id" "$LOCKS"
chmod 755 "$E2E_TMP"

# Four ptys from two socat pairs.
socat pty,link="$E2E_TMP/ptyA",raw pty,link="$E2E_TMP/ptyB",raw 2>"$E2E_TMP/socat1.err" &
E2E_PIDS+=($!)
socat pty,link="$E2E_TMP/ptyC",raw pty,link="$E2E_TMP/ptyD",raw 2>"$E2E_TMP/socat2.err" &
E2E_PIDS+=($!)
for p in A B C D; do wait_until 10 test -e "$E2E_TMP/pty$p" || fail "socat made no pty$p"; done
ln -s "$(readlink -f "$E2E_TMP/ptyA")" "$DEV/ttyUSB0"
ln -s "$(readlink -f "$E2E_TMP/ptyB")" "$DEV/ttyS0"
ln -s "$(readlink -f "$E2E_TMP/ptyC")" "$DEV/ttyACM0"
ln -s "$(readlink -f "$E2E_TMP/ptyD")" "$DEV/ttyS1"
ln -s /dev/null "$DEV/tty0"
BY_ID="$DEV/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"
ln -s ../../ttyUSB0 "$BY_ID"

# sysfs: class/tty/NAME/device leads into devices/, where a USB device has idVendor and a driver
# link names the driver.
attr() { mkdir -p "$(dirname "$1")" && printf '%s\n' "$2" >"$1"; }
mkdir -p "$SYS/bus/usb-serial/drivers/ftdi_sio" "$SYS/bus/usb/drivers/cdc_acm" \
  "$SYS/bus/pnp/drivers/serial" "$SYS/bus/serial-base/drivers/port"
FTDI="$SYS/devices/pci0000:00/usb1/1-2"
attr "$FTDI/idVendor" 0403
attr "$FTDI/idProduct" 6001
attr "$FTDI/manufacturer" FTDI
attr "$FTDI/product" "FT232R USB UART"
mkdir -p "$FTDI/1-2:1.0/ttyUSB0"
ln -s ../../../../../../bus/usb-serial/drivers/ftdi_sio "$FTDI/1-2:1.0/ttyUSB0/driver"
ACM="$SYS/devices/pci0000:00/usb1/1-3"
attr "$ACM/idVendor" 2341
attr "$ACM/idProduct" 0043
attr "$ACM/product" "Radio Interface"
mkdir -p "$ACM/1-3:1.0"
ln -s ../../../../../bus/usb/drivers/cdc_acm "$ACM/1-3:1.0/driver"
UART="$SYS/devices/pnp0/00:00"
mkdir -p "$UART/00:00:0/00:00:0.0" "$UART/00:00:0/00:00:0.1"
ln -s ../../../bus/pnp/drivers/serial "$UART/driver"
ln -s ../../../../../bus/serial-base/drivers/port "$UART/00:00:0/00:00:0.0/driver"
for name in ttyUSB0 ttyS0 ttyS1 ttyACM0 tty0; do mkdir -p "$SYS/class/tty/$name"; done
ln -s ../../../devices/pci0000:00/usb1/1-2/1-2:1.0/ttyUSB0 "$SYS/class/tty/ttyUSB0/device"
ln -s ../../../devices/pci0000:00/usb1/1-3/1-3:1.0 "$SYS/class/tty/ttyACM0/device"
ln -s ../../../devices/pnp0/00:00/00:00:0/00:00:0.0 "$SYS/class/tty/ttyS0/device"
ln -s ../../../devices/pnp0/00:00/00:00:0/00:00:0.1 "$SYS/class/tty/ttyS1/device"
attr "$SYS/class/tty/ttyS0/type" 4
attr "$SYS/class/tty/ttyS1/type" 0  # registered, but no UART there

list_ports() {
  HFPANEL_DEV_ROOT="$DEV" HFPANEL_SYS_ROOT="$SYS" HFPANEL_LOCK_DIR="$LOCKS" "$@" "$HFPANEL" \
    --list-ports
}
lock_name() { echo "$LOCKS/LCK..$(readlink -f "$1" | sed 's|^/dev/||; s|/|_|g')"; }

# All free.
out=$(list_ports) || fail "--list-ports failed: $out"
expected=$(
  cat <<END
$DEV/ttyACM0: USB adapter: Radio Interface (2341:0043, cdc_acm); free; you may open it
$DEV/ttyS0: on-board UART (serial); free; you may open it
$BY_ID -> $DEV/ttyUSB0: USB adapter: FTDI FT232R USB UART (0403:6001, ftdi_sio); free; you may open it
END
)
[[ $out == "$expected" ]] || fail "free ports listed as:
$out
expected:
$expected"

# A UUCP lock of a live process, a stale one, and a flock; each holder named.
sleep 60 &
SLEEPER=$!
E2E_PIDS+=("$SLEEPER")
printf '%10d\n' "$SLEEPER" >"$(lock_name "$DEV/ttyUSB0")"
(exit 0) &
dead=$!
wait "$dead"
printf '%10d\n' "$dead" >"$(lock_name "$DEV/ttyACM0")"
# One process that takes the flock and holds it (flock(1) would leave it to a child).
perl -e 'use Fcntl ":flock"; open(my $f, "<", $ARGV[0]) or die; flock($f, LOCK_EX) or die; sleep 60' \
  "$DEV/ttyS0" &
FLOCKER=$!
E2E_PIDS+=("$FLOCKER")
flocked() { list_ports | grep -q "ttyS0: .*in use"; }
wait_until 10 flocked || fail "the flock never showed: $(list_ports)"
out=$(list_ports)
grep -qxF "$BY_ID -> $DEV/ttyUSB0: USB adapter: FTDI FT232R USB UART (0403:6001, ftdi_sio); in use by sleep (pid $SLEEPER, UUCP lock); you may open it" <<<"$out" ||
  fail "the lock of ttyUSB0 is not shown: $out"
grep -qxF "$DEV/ttyACM0: USB adapter: Radio Interface (2341:0043, cdc_acm); free (stale lock of pid $dead); you may open it" <<<"$out" ||
  fail "the stale lock of ttyACM0 is not shown: $out"
grep -qxF "$DEV/ttyS0: on-board UART (serial); in use by perl (pid $FLOCKER, flock); you may open it" <<<"$out" ||
  fail "the flock of ttyS0 is not shown: $out"

# hfpanel itself holding a port (by its by-id name) is seen by the other hfpanel. Its UUCP lock
# is in the real lock directory, so the flock is what shows here.
rm -f "$(lock_name "$DEV/ttyUSB0")"
start_panel --com1 "$BY_ID" --com2 /dev/hfpanel-no-such-device
wait_panel_pid
panel_holds() { list_ports | grep -qF "ttyUSB0: USB adapter: FTDI FT232R USB UART (0403:6001, ftdi_sio); in use by hfpanel (pid $PANEL_PID, flock)"; }
wait_until 10 panel_holds || fail "the running hfpanel is not shown: $(list_ports)"
t send-keys -t e2e F10
[[ $(exit_status) == 0 ]] || fail "F10 should end with status 0"

# A user without access is told which group to join, or that the group may not use it either.
if [[ $(id -u) == 0 ]] && getent group dialout >/dev/null; then
  acm=$(readlink -f "$DEV/ttyACM0")
  chgrp dialout "$acm" && chmod 660 "$acm" && chmod 600 "$(readlink -f "$DEV/ttyS0")" ||
    fail "cannot set the owner and mode of the ptys"
  out=$(list_ports setpriv --reuid=nobody --regid=nogroup --clear-groups) ||
    fail "--list-ports as nobody failed: $out"
  grep -qxF "$DEV/ttyACM0: USB adapter: Radio Interface (2341:0043, cdc_acm); free (stale lock of pid $dead); no access: join group dialout (sudo adduser nobody dialout, then log in again)" <<<"$out" ||
    fail "no group named for a user without access: $out"
  grep -qF "ttyS0: on-board UART (serial); in use by perl (pid $FLOCKER, flock); no access (its group $(stat -c %G "$(readlink -f "$DEV/ttyS0")") may not use it either)" <<<"$out" ||
    fail "a device closed to its group too is not told apart: $out"
fi

# No ports at all: a note, and still exit 0.
HFPANEL_SYS_ROOT="$E2E_TMP/empty" "$HFPANEL" --list-ports >"$E2E_TMP/none.out" 2>"$E2E_TMP/none.err" ||
  fail "--list-ports without ports should exit 0"
[[ ! -s $E2E_TMP/none.out && $(cat "$E2E_TMP/none.err") == "hfpanel: no serial devices found" ]] ||
  fail "without ports: '$(cat "$E2E_TMP/none.out")' '$(cat "$E2E_TMP/none.err")'"
echo "PASS"
