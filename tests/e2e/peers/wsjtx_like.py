# What WSJT-X's rig control does through Hamlib's NET rigctl (model 2) with Radio -> Mode Data/Pkt,
# PTT by CAT and split by rig: open, rig test (VFO, both frequencies, mode), the data mode, the dial
# frequency, split with the transmit frequency and mode on VFO B, PTT on and off, close.
# Usage: wsjtx_like.py HOST:PORT; prints what it read, exits non-zero at the first error.
import sys

import Hamlib

Hamlib.rig_set_debug(Hamlib.RIG_DEBUG_NONE)
rig = Hamlib.Rig(Hamlib.RIG_MODEL_NETRIGCTL)
rig.set_conf("rig_pathname", sys.argv[1])
rig.open()


def ok(what):
    if rig.error_status != Hamlib.RIG_OK:
        sys.exit(f"{what}: Hamlib error {rig.error_status}")


ok("open")
print("vfo", Hamlib.rig_strvfo(rig.get_vfo()))
ok("get_vfo")
print("freq A", int(rig.get_freq(Hamlib.RIG_VFO_A)))
ok("get_freq A")
print("freq B", int(rig.get_freq(Hamlib.RIG_VFO_B)))
ok("get_freq B")
rig.set_mode(Hamlib.RIG_MODE_PKTUSB, -1)
ok("set_mode PKTUSB")
mode, width = rig.get_mode()
ok("get_mode")
print("mode", Hamlib.rig_strrmode(mode), width)
rig.set_freq(Hamlib.RIG_VFO_CURR, 14074000)
ok("set_freq")
rig.set_split_vfo(Hamlib.RIG_SPLIT_ON, Hamlib.RIG_VFO_B)
ok("set_split_vfo")
rig.set_split_freq(Hamlib.RIG_VFO_CURR, 14075500)
ok("set_split_freq")
rig.set_split_mode(Hamlib.RIG_MODE_PKTUSB, -1)
ok("set_split_mode")
print("split freq", int(rig.get_split_freq()))
ok("get_split_freq")
rig.set_ptt(Hamlib.RIG_VFO_CURR, Hamlib.RIG_PTT_ON)
ok("ptt on")
rig.set_ptt(Hamlib.RIG_VFO_CURR, Hamlib.RIG_PTT_OFF)
ok("ptt off")
print("freq", int(rig.get_freq(Hamlib.RIG_VFO_CURR)))
ok("get_freq")
mode, width = rig.get_mode()
ok("get_mode")
print("mode", Hamlib.rig_strrmode(mode), width)
rig.close()
print("closed")
